// The pulled scan over the real driver and the emulated scanner: the same image however the
// rows are pulled, and an abort anywhere leaves the scanner ready for the next scan.
#include "scan/pull_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_fixture.h"

namespace quillon::host::test {
namespace {

struct Case {
    const char* name;
    const char* settings;
    ScanMode mode;
    unsigned scannerBits, fileDepth;
    unsigned resolution;
    std::uint16_t width, height;  // thousandths of an inch
    bool planes = false;
};

const Case kCases[] = {
    {"grey", "model=300", ScanMode::Gray, 8, 8, 150, 1300, 900},
    {"grey interpolated", "model=300", ScanMode::Gray, 8, 8, 600, 301, 211},
    {"colour", "model=300", ScanMode::Color, 8, 8, 100, 2000, 1500},
    {"colour 12 bits scaled", "model=600", ScanMode::Color, 12, 16, 150, 700, 400},
    {"colour as planes", "model=300", ScanMode::Color, 8, 8, 75, 1000, 800, true},
    {"halftone", "model=300", ScanMode::Halftone, 1, 1, 200, 1171, 500},
    {"line art interpolated", "model=600", ScanMode::Lineart, 1, 1, 1200, 213, 100},
};

ScanPlan planOf(const Case& c, const ScannerOffer& offer) {
    ScanPlan plan;
    plan.mode = c.mode;
    plan.scannerBits = c.scannerBits;
    plan.fileDepth = c.fileDepth;
    plan.scaleSamples = c.fileDepth == 16;
    plan.resolution = c.resolution;
    plan.windowWidth = c.width;
    plan.windowHeight = c.height;
    plan.halftoneKind =
        c.mode == ScanMode::Halftone ? QUILLON_HALFTONE_BUILT_IN : offer.defaults.halftoneKind;
    plan.halftoneIndex = 3;
    return plan;
}

// The case's scanner set up and its plan made.
::testing::AssertionResult prepared(const Case& c, ScannerOffer& offer, ScanPlan& plan) {
    ::testing::AssertionResult set = offerOf(c.settings, offer);
    if (set) plan = planOf(c, offer);
    return set;
}

::testing::AssertionResult started(PullScan& scan, const Case& c, const ScanPlan& plan,
                                   const ScannerOffer& offer) {
    scan.streamPlanes(c.planes);
    const PullResult result = scan.start(plan, offer);
    if (result.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.message;
}

// The image as rows pulled `chunks[i]` at a time in turn (the last size repeated).
std::vector<std::uint8_t> imageInChunks(PullScan& scan, const std::vector<std::uint32_t>& chunks) {
    const std::size_t rowBytes = host::rowBytes(scan.info());
    const std::uint32_t rows = scan.info().height * (scan.info().planar ? 3 : 1);
    std::vector<std::uint8_t> image(rows * rowBytes);
    for (std::uint32_t y = 0, i = 0; y < rows; ++i) {
        const std::uint32_t n = std::min(chunks[std::min<std::size_t>(i, chunks.size() - 1)], rows - y);
        const PullResult read =
            scan.readRows(image.data() + y * rowBytes, static_cast<std::ptrdiff_t>(rowBytes), n);
        EXPECT_TRUE(read.ok()) << read.message;
        if (!read.ok()) return {};
        y += n;
    }
    EXPECT_TRUE(scan.finished());
    return image;
}

TEST(PullScan, RowsInChunksOfAnySizeMakeTheSameImage) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScannerOffer offer;
        ScanPlan plan;
        ASSERT_TRUE(prepared(c, offer, plan));
        auto scanned = [&](const std::vector<std::uint32_t>& chunks) {
            PullScan scan;
            const bool ok = started(scan, c, plan, offer);
            EXPECT_TRUE(ok);
            return ok ? imageInChunks(scan, chunks) : std::vector<std::uint8_t>{};
        };
        const std::vector<std::uint8_t> whole = scanned({65535});
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(scanned({1}), whole);
        EXPECT_EQ(scanned({7, 1, 64, 3}), whole);

        // Row by row from the pulls themselves, made in a slot of the caller's where the scan
        // makes rows anew, and upwards into a bottom-up buffer.
        PullScan scan;
        ASSERT_TRUE(started(scan, c, plan, offer));
        const std::size_t rowBytes = host::rowBytes(scan.info());
        std::vector<std::uint8_t> pulled, slot(rowBytes);
        while (!scan.finished()) {
            ASSERT_TRUE(scan.pull(5).ok());
            ASSERT_LE(scan.rowsReady(), 5u);
            while (scan.rowsReady() > 0) {
                const std::uint8_t* row = scan.takeRow(slot.data());
                pulled.insert(pulled.end(), row, row + rowBytes);
            }
        }
        EXPECT_EQ(pulled, whole);
        EXPECT_EQ(scan.linesRead(), scan.totalLines());

        if (c.planes) continue;
        ASSERT_TRUE(scan.start(plan, offer).ok());
        const std::uint32_t rows = scan.info().height;
        std::vector<std::uint8_t> upwards(whole.size());
        ASSERT_TRUE(scan.readRows(upwards.data() + (rows - 1) * rowBytes,
                                  -static_cast<std::ptrdiff_t>(rowBytes), rows)
                        .ok());
        for (std::uint32_t y = 0; y < rows; ++y)
            EXPECT_EQ(std::memcmp(upwards.data() + (rows - 1 - y) * rowBytes, whole.data() + y * rowBytes,
                                  rowBytes),
                      0)
                << "row " << y;
        const PullResult beyond = scan.readRows(upwards.data(), 0, 1);
        EXPECT_EQ(beyond.kind, PullResult::Kind::NoRows);
    }
}

TEST(PullScan, AnAbortAnywhereLeavesTheScannerReady) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScannerOffer offer;
        ScanPlan plan;
        ASSERT_TRUE(prepared(c, offer, plan));
        PullScan scan;
        ASSERT_TRUE(started(scan, c, plan, offer));
        const std::vector<std::uint8_t> whole = imageInChunks(scan, {65535});
        const std::uint64_t total = scan.totalLines();
        // After the first read, in the middle of each pass, and one read before the end; the
        // last one by the scan's end of life rather than by abort.
        for (std::uint64_t stopAt : {std::uint64_t{1}, total / 6, total / 2, total * 5 / 6, total - 1}) {
            SCOPED_TRACE(stopAt);
            {
                PullScan partial;
                ASSERT_TRUE(started(partial, c, plan, offer));
                while (partial.linesRead() < stopAt) {
                    ASSERT_TRUE(partial.pull(1).ok());
                    while (partial.rowsReady() > 0) partial.takeRow(nullptr);
                }
                if (stopAt != total - 1) partial.abort();
            }
            QuillonImageRequestBlock get{};
            std::vector<std::uint8_t> line(std::size_t{1} << 16);  // room for any case's line
            get.outputBuffer = line.data();
            get.linesRequested = 1;
            vScannerGetImage(&get);
            EXPECT_EQ(+get.header.status, QUILLON_STATUS_NO_SCAN);  // + copies the packed field
            ASSERT_TRUE(scan.start(plan, offer).ok());
            EXPECT_EQ(imageInChunks(scan, {65535}), whole);
        }
    }
}

}  // namespace
}  // namespace quillon::host::test
