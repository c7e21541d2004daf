// From the driver's lines to the file's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "reference_assembly.h"
#include "scan/image_assembly.h"
#include "writers/image_writer.h"

namespace quillon::host::test {
namespace {

// Keeps the rows it is given.
class RowRecorder final : public ImageWriter {
public:
    // The file handle is ignored, so the tests pass null. Keeping `info` matters: writeRow takes
    // the length of each row from it, so open has to come first.
    bool open(std::FILE*, const ImageInfo& info) override {
        info_ = info;
        return true;
    }
    bool writeRow(const std::uint8_t* row) override {
        // Copies the row's bytes, so the record holds even if the buffer behind `row` is used
        // again for the next line.
        rows.emplace_back(row, row + rowBytes(info_));
        return true;
    }
    bool finish() override { return true; }
    std::vector<std::vector<std::uint8_t>> rows;

private:
    ImageInfo info_;
};

// One line through the assembler, the row it completes (if any) to the writer.
bool addLine(ImageAssembler& assembler, int pass, const std::uint8_t* line, ImageWriter& writer) {
    // A null row means that this line completed none, which counts as success. A true result alone
    // therefore doesn't show that a row was written; the tests check `rows` for that.
    const std::uint8_t* row = assembler.rowOf(pass, line, writer.rowSlot());
    return row == nullptr || writer.writeRow(row);
}

TEST(Assembly, ScalingToSixteenBits) {
    // Full scale has to reach 0xFFFF, which a plain shift would miss by giving 0xFFF0. The
    // expected values have the top bits repeated below: 0x800 of 12 bits is 0x8000 | 0x8 = 0x8008,
    // and 0x200 of 10 bits is 0x8000 | 0x20 = 0x8020.
    EXPECT_EQ(scaleTo16(0xFFF, 12), 0xFFFF);
    EXPECT_EQ(scaleTo16(0x800, 12), 0x8008);
    EXPECT_EQ(scaleTo16(0x3FF, 10), 0xFFFF);
    EXPECT_EQ(scaleTo16(0x200, 10), 0x8020);
    EXPECT_EQ(scaleTo16(0, 12), 0);
}

TEST(Assembly, ThreePassesInterleaveIntoRgb) {
    ScanPlan plan;
    plan.mode = ScanMode::Color;
    plan.scannerBits = 8;
    plan.fileDepth = 8;
    plan.resolution = 100;
    ImageAssembler assembler;
    std::string error;
    ASSERT_TRUE(assembler.begin(plan, 3, 2, 0, error)) << error;
    // A driver line holds one channel: three 8-bit samples, not three RGB pixels.
    EXPECT_EQ(assembler.driverLineBytes(), 3u);
    RowRecorder writer;
    writer.open(nullptr, assembler.info());
    // Indexed by pass, line and pixel. The tens digit tells the pass, so a sample in the wrong
    // place shows at once.
    const std::uint8_t lines[3][2][3] = {
        {{1, 2, 3}, {4, 5, 6}}, {{11, 12, 13}, {14, 15, 16}}, {{21, 22, 23}, {24, 25, 26}}};
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y < 2; ++y) {
            ASSERT_TRUE(addLine(assembler, pass, lines[pass][y], writer));
            // Passes 0 and 1 only fill the waiting channels. In the last pass each line completes
            // its row, so the count goes to 1 and then 2.
            EXPECT_EQ(writer.rows.size(), pass < 2 ? 0u : static_cast<std::size_t>(y + 1));
        }
    EXPECT_EQ(writer.rows[0], (std::vector<std::uint8_t>{1, 11, 21, 2, 12, 22, 3, 13, 23}));
    EXPECT_EQ(writer.rows[1], (std::vector<std::uint8_t>{4, 14, 24, 5, 15, 25, 6, 16, 26}));
}

TEST(Assembly, ColourRowsMatchTheReferenceAtOddWidthsAndBothDepths) {
    struct Case {
        unsigned scannerBits, fileDepth;
        bool scale;
    };
    // The first two channels come through rowOf, or as the scan has the driver deliver
    // them: straight into the planes, scaled there.
    const Case cases[] = {{8, 8, false}, {12, 16, true}, {12, 16, false}, {10, 16, true}};
    // A fixed seed makes a failing case repeat with the same data.
    std::mt19937 random(3);
    for (const Case& c : cases)
        for (bool inPlace : {false, true})
            for (std::uint16_t width : {1, 17, 5101}) {
                ScanPlan plan;
                plan.mode = ScanMode::Color;
                plan.scannerBits = c.scannerBits;
                plan.fileDepth = c.fileDepth;
                plan.scaleSamples = c.scale;
                ImageAssembler assembler;
                std::string error;
                constexpr std::uint16_t kLines = 3;
                ASSERT_TRUE(assembler.begin(plan, width, kLines, 0, error)) << error;
                RowRecorder writer;
                writer.open(nullptr, assembler.info());
                // `bytes` is the size of one sample in the file, 1 or 2; the reference interleaves
                // units of that size.
                const std::size_t lineBytes = assembler.driverLineBytes(), bytes = c.fileDepth / 8;
                std::vector<std::uint8_t> lines[3][kLines];
                for (int pass = 0; pass < 3; ++pass)
                    for (int y = 0; y < kLines; ++y) {
                        lines[pass][y].resize(lineBytes);
                        // Every byte is random, so 16-bit samples also carry values above the
                        // scanner's 10 or 12 bits. The assembler and the reference have to agree
                        // on those too.
                        for (auto& b : lines[pass][y]) b = static_cast<std::uint8_t>(random());
                        // Only the first two channels wait in memory. The third goes through rowOf
                        // in both variants, since its lines are what complete the rows.
                        if (inPlace && pass < 2) {
                            // Three steps in this order: ask for the place of the next line, fill
                            // it, then report it with addLinesInPlace.
                            std::uint8_t* at = assembler.linesInPlace(pass, 1);
                            ASSERT_NE(at, nullptr);
                            std::memcpy(at, lines[pass][y].data(), lineBytes);
                            ASSERT_TRUE(assembler.addLinesInPlace(pass, 1));
                        } else {
                            if (pass == 2) {
                                // The last pass has no plane to write into, and null tells the
                                // caller to use rowOf instead.
                                EXPECT_EQ(assembler.linesInPlace(pass, 1), nullptr);
                            }
                            ASSERT_TRUE(addLine(assembler, pass, lines[pass][y].data(), writer));
                        }
                    }
                // Holds for both variants: lines that came through rowOf fill the plane just as
                // those put there directly.
                EXPECT_EQ(assembler.linesInPlace(0, 1), nullptr);  // the plane is full
                ASSERT_EQ(writer.rows.size(), kLines);
                for (int y = 0; y < kLines; ++y) {
                    std::vector<std::uint8_t> channels[3];
                    const std::uint8_t* sources[3];
                    for (int pass = 0; pass < 3; ++pass) {
                        // The copy stands as it is for raw cases; otherwise the reference
                        // overwrites it with the scaled samples.
                        channels[pass] = lines[pass][y];
                        if (c.scale)
                            reference::scale16(channels[pass].data(), lines[pass][y].data(), width,
                                               c.scannerBits);
                        sources[pass] = channels[pass].data();
                    }
                    std::vector<std::uint8_t> expected(3u * width * bytes);
                    reference::interleave(expected.data(), sources, width, bytes);
                    EXPECT_EQ(writer.rows[y], expected) << c.scannerBits << " bits, width " << width
                                                        << ", row " << y << (inPlace ? ", in place" : "");
                }
            }
}

TEST(Assembly, PlanesStreamEachLineAsItComes) {
    // For a writer that takes planes every line is a row at once, scaled, and no channel waits.
    ScanPlan plan;
    plan.mode = ScanMode::Color;
    plan.scannerBits = 12;
    plan.fileDepth = 16;
    plan.scaleSamples = true;
    ImageAssembler assembler;
    // Set before begin, whose info then reports the planar layout.
    assembler.streamPlanes(true);
    std::string error;
    ASSERT_TRUE(assembler.begin(plan, 2, 2, 0, error)) << error;
    EXPECT_TRUE(assembler.info().planar);
    RowRecorder writer;
    writer.open(nullptr, assembler.info());
    const std::uint8_t line[4] = {0xFF, 0x0F, 0x00, 0x08};  // 4095, 2048
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y < 2; ++y) {
            ASSERT_TRUE(addLine(assembler, pass, line, writer));
            // Rows are counted over all passes: the first line of pass 1 makes 1 * 2 + 0 + 1 = 3.
            EXPECT_EQ(writer.rows.size(), static_cast<std::size_t>(pass * 2 + y + 1));
        }
    // The last line of the last pass: 4095 becomes 0xFFFF and 2048 becomes 0x8008, stored low byte
    // first as 08 80.
    EXPECT_EQ(writer.rows[5], (std::vector<std::uint8_t>{0xFF, 0xFF, 0x08, 0x80}));
    // 16-bit colour at 4800 dpi over the 600-dpi bed: as planes it needs no memory for channels.
    ImageAssembler large;
    large.streamPlanes(true);
    // Two rows of buffers aside, interleaving would have to hold 40800 * 62400 * 2 = 5,091,840,000
    // bytes for each waiting channel.
    EXPECT_TRUE(large.begin(plan, 40800, 62400, 0, error)) << error;
}

TEST(Assembly, WideSamplesScaledOrRaw) {
    ScanPlan plan;
    plan.mode = ScanMode::Gray;
    plan.scannerBits = 12;
    plan.fileDepth = 16;
    for (bool scaled : {true, false}) {
        plan.scaleSamples = scaled;
        ImageAssembler assembler;
        std::string error;
        ASSERT_TRUE(assembler.begin(plan, 2, 1, 0, error));
        EXPECT_EQ(assembler.driverLineBytes(), 4u);
        // The info describes the samples one way or the other: scaled ones fill 16 bits and name
        // the 12 that count, raw ones name their largest value, 2^12 - 1 = 4095.
        EXPECT_EQ(assembler.info().significantBits, scaled ? 12 : 0);
        EXPECT_EQ(assembler.info().maxValue, scaled ? 0u : 4095u);
        RowRecorder writer;
        writer.open(nullptr, assembler.info());
        const std::uint8_t line[4] = {0xFF, 0x0F, 0x00, 0x08};  // 4095, 2048 little-endian
        ASSERT_TRUE(addLine(assembler, 0, line, writer));
        std::vector<std::uint8_t> expected = scaled ? std::vector<std::uint8_t>{0xFF, 0xFF, 0x08, 0x80}
                                                    : std::vector<std::uint8_t>{0xFF, 0x0F, 0x00, 0x08};
        EXPECT_EQ(writer.rows[0], expected);
    }
}

TEST(Assembly, BilevelLinesCutToThePixelCount) {
    ScanPlan plan;
    plan.mode = ScanMode::Lineart;
    plan.scannerBits = 1;
    plan.fileDepth = 1;
    ImageAssembler assembler;
    std::string error;
    // For bi-level scans the width given is in bytes and the last number is in pixels: 2 bytes
    // hold 16 pixels, of which 13 are wanted.
    ASSERT_TRUE(assembler.begin(plan, 2, 1, 13, error));
    EXPECT_EQ(assembler.info().width, 13u);
    EXPECT_EQ(assembler.driverLineBytes(), 2u);
    RowRecorder writer;
    writer.open(nullptr, assembler.info());
    const std::uint8_t line[2] = {0xAA, 0xFF};
    ASSERT_TRUE(addLine(assembler, 0, line, writer));
    // Pixels 8 to 12 are the top five bits of the second byte, so 0xFF is cut to 0xF8 and the
    // padding is zero.
    EXPECT_EQ(writer.rows[0], (std::vector<std::uint8_t>{0xAA, 0xF8}));
    // A pixel count beyond the line is not believed, nor one that leaves a byte of it empty.
    ASSERT_TRUE(assembler.begin(plan, 2, 1, 17, error));
    // Two bytes hold 16 pixels at most, so 17 is dropped in favour of the full line.
    EXPECT_EQ(assembler.info().width, 16u);
    ASSERT_TRUE(assembler.begin(plan, 2, 1, 8, error));
    // Eight pixels would need just the first byte, so again the full 16 stand.
    EXPECT_EQ(assembler.info().width, 16u);
    EXPECT_FALSE(assembler.begin(plan, 0, 5, 0, error));
    EXPECT_NE(error.find("no pixels"), std::string::npos);
}

}  // namespace
}  // namespace quillon::host::test

namespace quillon::host::test {
namespace {

TEST(Assembly, ColourTooLargeForTheProcessIsRefused) {
    // 16-bit colour at 4800 dpi over the 600-dpi bed: each waiting channel would take 5 GB,
    // more than a 32-bit size holds.
    ScanPlan plan;
    plan.mode = ScanMode::Color;
    plan.scannerBits = 12;
    plan.fileDepth = 16;
    plan.scaleSamples = true;
    ImageAssembler assembler;
    std::string error;
    // The same plan and size begin without trouble when planes are streamed; here streamPlanes is
    // not called, so two channels would have to wait in memory for the third.
    EXPECT_FALSE(assembler.begin(plan, 40800, 62400, 0, error));
    EXPECT_NE(error.find("not enough memory for a 40800 x 62400 image"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillon::host::test
