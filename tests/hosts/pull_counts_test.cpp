// The pulled scan against a driver that answers as a script says: what the real driver never
// reports is refused, and every refusal tells the scanner to stop.
#include <gtest/gtest.h>

#include <vector>

#include "scan/pull_scan.h"
#include "scripted_driver.h"

namespace quillon::host::test {
namespace {

using Kind = PullResult::Kind;

// Drives PullScan against a scripted driver to see how it treats impossible counts, failing
// statuses, empty images and early ends. Each test first resets the shared driverScript(), since
// its counters of reads and aborts carry over from scan to scan, then sets the answers it wants
// and starts a scan with the grey plan and offer made here. The verdict comes from two sides: the
// PullResult the caller gets, and the reads and aborts the driver saw.
ScannerOffer greyOffer() {
    ScannerOffer offer;
    offer.defaults.resolution = 300;
    offer.maxWidth = offer.maxHeight = 1000;
    return offer;
}

// Leaves the window at the plan's defaults; the tests get their image of 6 lines by 4 bytes from
// the scripted driver.
ScanPlan greyPlan() {
    ScanPlan plan;
    plan.mode = ScanMode::Gray;
    plan.resolution = 300;
    return plan;
}

TEST(PullScanCounts, WhatTheDriverCannotHaveDoneIsRefused) {
    using Read = DriverScript::Read;
    // An empty {} in reads is an answer the scan accepts, so the place of the bad entry fixes
    // readsSeen: two {} ahead of it make 3.
    struct Case {
        const char* what;
        std::vector<Read> reads;
        Kind kind;
        std::int32_t status;
        int readsSeen;
    };
    // Each read asks for 2 of the 6 lines.
    const Case cases[] = {
        {"no line", {{0, 0, 0}}, Kind::WrongCounts, 0, 1},
        {"more lines than asked", {{0, 3, 0}}, Kind::WrongCounts, 0, 1},
        {"lines left that do not add up", {{}, {0, -1, 1}}, Kind::WrongCounts, 0, 2},
        {"lines left short", {{}, {}, {0, -1, -1}}, Kind::WrongCounts, 0, 3},
        {"a failing status",
         {{}, {QUILLON_STATUS_TRANSPORT_FAILURE, 0, 0}},
         Kind::DriverFailed,
         QUILLON_STATUS_TRANSPORT_FAILURE,
         2},
        {"success with no lines, which is no delivery",
         {{QUILLON_STATUS_SUCCESS, 0, 0}},
         Kind::DriverFailed,
         QUILLON_STATUS_SUCCESS,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driverScript() = DriverScript{};
        driverScript().reads = c.reads;
        PullScan scan;
        ASSERT_TRUE(scan.start(greyPlan(), greyOffer()).ok());
        std::vector<std::uint8_t> image(6 * 4);
        PullResult result;
        // Stops at the first refusal, so result keeps the failing read's outcome. A default
        // PullResult must be ok, or the loop would not run at all.
        for (std::uint32_t y = 0; y < 6 && result.ok(); y += 2)
            result = scan.readRows(image.data() + y * 4, 4, 2);
        EXPECT_EQ(result.kind, c.kind) << result.message;
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(driverScript().readsSeen, c.readsSeen);
        // Counted while scan is still alive, so the abort comes from the refusal itself and not
        // from the destructor.
        EXPECT_EQ(driverScript().aborts, 1);
        EXPECT_TRUE(scan.finished());  // nothing more is read
        // A pull after the end answers Ok without asking the driver, which the unchanged read
        // count below confirms.
        EXPECT_EQ(scan.pull().kind, Kind::Ok);
        EXPECT_EQ(driverScript().readsSeen, c.readsSeen);
    }
}

TEST(PullScanCounts, ACleanScanEndsWithoutAnAbort) {
    driverScript() = DriverScript{};
    {
        PullScan scan;
        ASSERT_TRUE(scan.start(greyPlan(), greyOffer()).ok());
        std::vector<std::uint8_t> image(6 * 4);
        ASSERT_TRUE(scan.readRows(image.data(), 4, 6).ok());
        // Line y comes filled with the value y, so a lost, repeated or misplaced line would show.
        EXPECT_EQ(image, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5}));
        EXPECT_TRUE(scan.finished());
    }
    // Checked after the scope closes, so that the destructor of a finished scan is covered too.
    EXPECT_EQ(driverScript().aborts, 0);
    // A scan given up half way is ended by its destructor.
    {
        PullScan scan;
        ASSERT_TRUE(scan.start(greyPlan(), greyOffer()).ok());
        std::uint8_t row[4];
        ASSERT_TRUE(scan.readRows(row, 4, 1).ok());
    }
    // The script is not reset between the two scans: the count goes from 0 to 1 through the second
    // one alone.
    EXPECT_EQ(driverScript().aborts, 1);
}

TEST(PullScanCounts, AFailedOrEmptyStartStopsTheScanner) {
    struct Case {
        const char* what;
        std::int32_t startStatus;
        std::uint16_t lineWidth, lineCount;
        Kind kind;
    };
    // Each row spoils one thing. A start that succeeds with a width or line count of 0 must still
    // be refused, as NoPixels, and the scanner stopped.
    const Case cases[] = {
        {"the start fails", QUILLON_STATUS_DATA_TIMEOUT, 4, 6, Kind::DriverFailed},
        {"no pixels across", QUILLON_STATUS_SUCCESS, 0, 6, Kind::NoPixels},
        {"no lines", QUILLON_STATUS_SUCCESS, 4, 0, Kind::NoPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driverScript() = DriverScript{};
        driverScript().startStatus = c.startStatus;
        driverScript().lineWidth = c.lineWidth;
        driverScript().lineCount = c.lineCount;
        PullScan scan;
        const PullResult started = scan.start(greyPlan(), greyOffer());
        EXPECT_EQ(started.kind, c.kind) << started.message;
        EXPECT_EQ(driverScript().aborts, 1);
        // A caller looping until finished() therefore ends at once after a failed start.
        EXPECT_TRUE(scan.finished());
        EXPECT_EQ(driverScript().readsSeen, 0);
    }
}

}  // namespace
}  // namespace quillon::host::test
