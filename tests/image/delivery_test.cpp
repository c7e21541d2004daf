/*
 * Drives the exported image read through the fixture and checks three things at once: the returned
 * status, the delivered and remaining counts, and the commands that reached the transport.
 * LineSource answers the reads with samples computed from line and position, so the tests can say
 * which scanned line landed where. Direct scans are expected to send one READ per call that wants
 * lines, while interpolating scans read whole blocks and serve several calls from them. The
 * remaining tests cover how a scan ends: by running out of lines, by a null buffer or by a failed
 * read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "command/sense.h"
#include "delivery_fixture.h"

namespace quillon::test {
namespace {

TEST_F(Delivery, DirectModeReadsStraightIntoTheHostBufferOnceACall) {
    LineSource lines(transport, 10);
    begin(profile300, 300, false, false, 10, 25);
    // Filled with 0xEE, so that a write past the 70 bytes of the first call shows at out[70].
    std::vector<std::uint8_t> out(400, 0xEE);
    // A field that belongs to the caller; the read must leave it as it is.
    putLE16(request.data(), header::callerWord, 0xBEEF);

    EXPECT_EQ(get(7, out.data()), 0);
    EXPECT_EQ(getLE16(request.data(), header::callerWord), 0xBEEF);
    EXPECT_EQ(delivered(), 7);
    EXPECT_EQ(left(), 18);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x08, 0, 0, 0, 7, 0}));
    // 7 lines of 10 bytes.
    EXPECT_EQ(transport.commands[0].inLength, 70u);
    EXPECT_EQ(transport.commands[0].outLength, 0u);
    for (unsigned j = 0; j < 7; ++j)
        for (unsigned i = 0; i < 10; ++i) ASSERT_EQ(out[j * 10 + i], LineSource::value(j, i));
    EXPECT_EQ(out[70], 0xEE);

    EXPECT_EQ(get(0, out.data()), 0);  // nothing asked: nothing read
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(left(), 18);
    EXPECT_EQ(get(0x30000, out.data()), 0);  // only the low 16 bits count
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(transport.commands.size(), 1u);

    EXPECT_EQ(get(100, out.data()), 0);  // more than left: exactly the lines left
    EXPECT_EQ(delivered(), 18);
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(out[0], LineSource::value(7, 0));
    // Delivering the last line ends the scan, so the next call gets -1003 and sends no command.
    EXPECT_FALSE(scanState.scanActive);

    EXPECT_EQ(get(1, out.data()), -1003);
    EXPECT_EQ(transport.commands.size(), 2u);
}

TEST_F(Delivery, MinusOneAsksForAllLinesTheLow16BitsAllow) {
    LineSource lines(transport, 1);
    // The low 16 bits of -1 are 0xFFFF, that is 65535, exactly the height given here.
    begin(profile300, 300, false, false, 1, 65535);
    std::vector<std::uint8_t> out(65535);
    EXPECT_EQ(get(-1, out.data()), 0);
    EXPECT_EQ(delivered(), 65535);
    EXPECT_EQ(readCounts(), std::vector<unsigned>{65535});
}

TEST_F(Delivery, ScanWithoutLinesReportsSuccessAndEnds) {
    begin(profile300, 300, false, false, 10, 0);
    std::uint8_t out[16];
    // An empty scan answers 1 where a delivery answers 0, and it ends without a READ.
    EXPECT_EQ(get(5, out), 1);
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(left(), 0);
    EXPECT_FALSE(scanState.scanActive);
    EXPECT_TRUE(transport.commands.empty());
}

TEST_F(Delivery, WideningReadsWholeBlocksWhateverTheCallSplit) {
    // 13107-byte lines give 10-line blocks.
    LineSource lines(transport, 13107);
    begin(profile300, 600, true, false, 13107, 25);
    ASSERT_EQ(scanState.buffers.blockLines, 10);
    const std::uint16_t width = getLE16(attributesBlock.data(), attributes::lineWidth);
    ASSERT_EQ(width, 26214);
    // Room for seven lines, the largest single call below.
    std::vector<std::uint8_t> out(7u * width);
    unsigned line = 0;
    // The calls add up to 25 lines. 3 + 7 use up the first block exactly; 1 + 6 leave three lines
    // in the second, so the next 4 take those and one line of the third block, and the last 4
    // finish it.
    for (int call : {3, 7, 1, 6, 4, 4}) {
        ASSERT_EQ(get(call, out.data()), 0);
        ASSERT_EQ(delivered(), call);
        for (int k = 0; k < call; ++k, ++line)
            for (unsigned i : {0u, 1u, 5000u, 13106u})  // the second of each pair is the scanned sample
                ASSERT_EQ(out[k * width + 2 * i + 1], LineSource::value(line, i)) << "line " << line;
    }
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(readCounts(), (std::vector<unsigned>{10, 10, 5}));
    EXPECT_EQ(transport.withOpcode(OP_READ)[0].inLength, 131070u);
}

TEST_F(Delivery, BlendingContinuesAGroupAcrossCalls) {
    LineSource lines(transport, 4);
    begin(profile300, 1200, true, true, 4, 3);
    // Three scanned lines become six, two for each; the width grows fourfold, from 4 to 16.
    ASSERT_EQ(scanState.geometry.linesRemaining, 6);
    const std::uint16_t width = getLE16(attributesBlock.data(), attributes::lineWidth);
    ASSERT_EQ(width, 16);
    // Groups: [l0, l0], [(l0+l1)/2, l1], [(l1+l2)/2, l2]; each widened 4x, every fourth is scanned.
    auto blended = [](unsigned j, unsigned i) -> unsigned {
        const unsigned group = j / 2;
        const unsigned previous = group == 0 ? 0 : group - 1;
        if (j % 2 == 1) return LineSource::value(group, i);
        return (LineSource::value(previous, i) + LineSource::value(group, i)) / 2;
    };
    std::vector<std::uint8_t> out(6u * width);
    unsigned line = 0;
    for (int call : {1, 2, 3}) {
        ASSERT_EQ(get(call, out.data()), 0);
        for (int k = 0; k < call; ++k, ++line)
            for (unsigned i = 0; i < 4; ++i)
                ASSERT_EQ(out[k * width + 4 * i + 3], blended(line, i)) << "line " << line << " sample " << i;
    }
    EXPECT_EQ(left(), 0);
    // One READ serves all three calls.
    EXPECT_EQ(readCounts(), std::vector<unsigned>{3});
    EXPECT_FALSE(scanState.buffers.blockBuffer.present());
}

TEST_F(Delivery, AfterAnInterpolatingScanADirectScanReadsStraightIntoTheHostBuffer) {
    LineSource lines(transport, 4);
    // Two scanned lines give four, so the get below finishes this scan and the second one starts
    // with whatever it left behind.
    begin(profile300, 1200, true, true, 4, 2);
    std::vector<std::uint8_t> out(64);
    ASSERT_EQ(get(4, out.data()), 0);
    ASSERT_EQ(left(), 0);

    transport.commands.clear();
    begin(profile300, 300, false, false, 4, 5);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(get(3, out.data()), 0);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x08, 0, 0, 0, 3, 0}));
    EXPECT_EQ(transport.commands[0].inLength, 12u);
    for (unsigned j = 0; j < 3; ++j)
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(out[j * 4 + i], LineSource::value(2 + j, i));
    EXPECT_EQ(out[12], 0xEE);
}

TEST_F(Delivery, NullOutputEndsTheScanWithoutACommand) {
    begin(profile300, 600, true, false, 100, 10);
    EXPECT_EQ(get(1, nullptr), -1003);
    // The counts keep the fixture's filler, as the call gives up before it reports any.
    EXPECT_EQ(delivered(), kUntouched);
    EXPECT_FALSE(scanState.scanActive);
    EXPECT_FALSE(scanState.buffers.blockBuffer.present());
    EXPECT_TRUE(transport.commands.empty());
}

TEST_F(Delivery, FailedReadReportsNothingAndTheNextCallEndsTheScan) {
    // Run for both paths, straight into the caller's buffer and through the block buffer.
    for (bool interpolate : {false, true}) {
        SCOPED_TRACE(interpolate);
        resetModuleForTests();
        transport.commands.clear();
        begin(profile300, interpolate ? 600 : 300, interpolate, false, 100, 10);
        // Pretends that another colour pass is due, to show that a failed read drops it as well.
        scanState.passes.passesLeft = 1;
        scanState.passes.multiPass = true;
        // Transport result 2 with no data; it surfaces as -1004.
        transport.queue(OP_READ, {2, {}});
        std::vector<std::uint8_t> out(2000);
        EXPECT_EQ(get(2, out.data()), -1004);
        EXPECT_EQ(delivered(), kUntouched);
        EXPECT_EQ(left(), kUntouched);
        EXPECT_FALSE(scanState.buffers.blockBuffer.present());

        EXPECT_EQ(get(2, out.data()), -1003);
        EXPECT_EQ(delivered(), kUntouched);
        EXPECT_EQ(transport.withOpcode(OP_READ).size(), 1u);
        EXPECT_FALSE(scanState.scanActive);
        EXPECT_EQ(scanState.passes.passesLeft, 0);
        EXPECT_EQ(get(2, out.data()), -1003);  // and no pass is started afterwards
        // The failed READ remains the sole command: neither later call sends anything.
        EXPECT_EQ(transport.commands.size(), 1u);
    }
}

TEST_F(Delivery, CheckConditionOnReadIsDecoded) {
    begin(profile300, 300, false, false, 10, 10);
    // Result 1 is a check condition, which makes the driver ask for sense data; the second queued
    // reply supplies it, and its class and byte pick the status.
    transport.queue(OP_READ, {1, {}});
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x83, 0x04)});
    std::uint8_t out[100];
    EXPECT_EQ(get(3, out), SENSE_83_B1_04);
}

TEST_F(Delivery, NoScanAtAll) {
    std::uint8_t out[4];
    EXPECT_EQ(get(1, out), -1003);
    EXPECT_TRUE(transport.commands.empty());
}

}  // namespace
}  // namespace quillon::test
