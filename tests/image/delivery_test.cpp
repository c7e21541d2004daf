#include <gtest/gtest.h>

#include <cstring>

#include "command/command_table.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"
#include "scan_replies.h"
#include "setup/scan_start.h"

namespace quillon::test {
namespace {

constexpr std::int32_t kUntouched = 0x5A5A5A5A;

class Delivery : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        attributesBlock = freshBlock(attributes::size);
        request = freshBlock(imagerequest::size);
    }

    // A pass started as the scan start leaves it, without the set-up commands.
    void begin(const ModelProfile& profile, std::uint16_t requested, bool interpolateX, bool interpolateY,
               std::uint16_t w, std::uint16_t h, bool bilevel = false) {
        scanState.attributes = attributesBlock.data();
        scanState.identity.profile = &profile;
        scanState.decisions.requestedResolution = requested;
        scanState.decisions.interpolateX = interpolateX;
        scanState.decisions.interpolateY = interpolateY;
        scanState.decisions.bilevel = bilevel;
        scanState.decisions.plainThreshold = true;
        scanState.decisions.bytesPerSample = 1;
        scanState.decisions.sampleBits = bilevel ? 1 : 8;
        for (int i = 0; i < 256; ++i) scanState.lines.thresholdTable[i] = static_cast<std::uint8_t>(i);
        transport.queue(OP_DATA_STATUS, dataStatus(0, w, h));
        ASSERT_EQ(awaitScanData(), STEP_OK);
        ASSERT_EQ(setUpScanBuffers(), STEP_OK);
        scanState.scanActive = true;
        transport.commands.clear();
    }

    std::int32_t get(std::int32_t linesRequested, std::uint8_t* output) {
        putPointer(request.data(), imagerequest::outputBuffer, output);
        putLEI32(request.data(), imagerequest::linesRequested, linesRequested);
        putLEI32(request.data(), imagerequest::linesDelivered, kUntouched);
        putLEI32(request.data(), imagerequest::linesLeft, kUntouched);
        vScannerGetImage(request.data());
        return statusOf(request);
    }
    std::int32_t delivered() const { return getLEI32(request.data(), imagerequest::linesDelivered); }
    std::int32_t left() const { return getLEI32(request.data(), imagerequest::linesLeft); }
    std::vector<unsigned> readCounts() const {
        std::vector<unsigned> counts;
        for (const auto& c : transport.withOpcode(OP_READ)) counts.push_back((c.bytes[3] << 8) | c.bytes[4]);
        return counts;
    }

    std::vector<std::uint8_t> attributesBlock;
    std::vector<std::uint8_t> request;
};

TEST_F(Delivery, DirectModeReadsStraightIntoTheHostBufferOnceACall) {
    LineSource lines(transport, 10);
    begin(profile300, 300, false, false, 10, 25);
    std::vector<std::uint8_t> out(400, 0xEE);
    putLE16(request.data(), header::callerWord, 0xBEEF);

    EXPECT_EQ(get(7, out.data()), 0);
    EXPECT_EQ(getLE16(request.data(), header::callerWord), 0xBEEF);
    EXPECT_EQ(delivered(), 7);
    EXPECT_EQ(left(), 18);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x08, 0, 0, 0, 7, 0}));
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
    EXPECT_FALSE(scanState.scanActive);

    EXPECT_EQ(get(1, out.data()), -1003);
    EXPECT_EQ(transport.commands.size(), 2u);
}

TEST_F(Delivery, MinusOneAsksForAllLinesTheLow16BitsAllow) {
    LineSource lines(transport, 1);
    begin(profile300, 300, false, false, 1, 65535);
    std::vector<std::uint8_t> out(65535);
    EXPECT_EQ(get(-1, out.data()), 0);
    EXPECT_EQ(delivered(), 65535);
    EXPECT_EQ(readCounts(), std::vector<unsigned>{65535});
}

TEST_F(Delivery, ScanWithoutLinesReportsSuccessAndEnds) {
    begin(profile300, 300, false, false, 10, 0);
    std::uint8_t out[16];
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
    std::vector<std::uint8_t> out(7u * width);
    unsigned line = 0;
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
    EXPECT_EQ(readCounts(), std::vector<unsigned>{3});
    EXPECT_FALSE(scanState.buffers.blockBuffer.present());
}

TEST_F(Delivery, AfterAnInterpolatingScanADirectScanReadsStraightIntoTheHostBuffer) {
    LineSource lines(transport, 4);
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
    EXPECT_EQ(delivered(), kUntouched);
    EXPECT_FALSE(scanState.scanActive);
    EXPECT_FALSE(scanState.buffers.blockBuffer.present());
    EXPECT_TRUE(transport.commands.empty());
}

TEST_F(Delivery, FailedReadReportsNothingAndTheNextCallEndsTheScan) {
    for (bool interpolate : {false, true}) {
        SCOPED_TRACE(interpolate);
        resetModuleForTests();
        transport.commands.clear();
        begin(profile300, interpolate ? 600 : 300, interpolate, false, 100, 10);
        scanState.passes.passesLeft = 1;
        scanState.passes.multiPass = true;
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
        EXPECT_EQ(transport.commands.size(), 1u);
    }
}

TEST_F(Delivery, CheckConditionOnReadIsDecoded) {
    begin(profile300, 300, false, false, 10, 10);
    transport.queue(OP_READ, {1, {}});
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x83, 0x04)});
    std::uint8_t out[100];
    EXPECT_EQ(get(3, out), -302);
}

TEST_F(Delivery, NoScanAtAll) {
    std::uint8_t out[4];
    EXPECT_EQ(get(1, out), -1003);
    EXPECT_TRUE(transport.commands.empty());
}

class LaterPass : public Delivery {
protected:
    // As the first pass of a three-pass colour scan leaves things when it has ended.
    void endFirstPass() {
        ASSERT_EQ(identify({}), 1);
        scanState.attributes = attributesBlock.data();
        putLE16(attributesBlock.data(), attributes::mode, 0x8E);
        std::memcpy(scanState.passes.passCopy, attributesBlock.data(), sizeof scanState.passes.passCopy);
        scanState.passes.passesLeft = 2;
        scanState.passes.multiPass = true;
        scanState.scanActive = false;
        scanState.passes.hostLineWidth = 10;  // what the host was told of the first pass
        scanState.passes.hostLineCount = 2;
        scanState.passes.hostGeometryKnown = true;
    }
};

TEST_F(LaterPass, AGeometryOtherThanTheFirstPassesIsRefused) {
    endFirstPass();
    transport.setDefault(OP_DATA_STATUS, dataStatus(0, 11, 2));
    std::vector<std::uint8_t> out(100);
    EXPECT_EQ(get(5, out.data()), -1011);
    EXPECT_EQ(delivered(), kUntouched);
    EXPECT_EQ(transport.commands.back().bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x40, 0}));
    EXPECT_TRUE(transport.withOpcode(OP_READ).empty());
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
    EXPECT_EQ(get(5, out.data()), -1003);
}

TEST_F(LaterPass, StartsFromTheCopyWithChannelTwoThenThree) {
    endFirstPass();
    LineSource lines(transport, 10);
    transport.setDefault(OP_DATA_STATUS, dataStatus(0, 10, 2));
    std::vector<std::uint8_t> out(100);
    EXPECT_EQ(get(5, out.data()), 0);
    EXPECT_EQ(delivered(), 2);
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::mode), 4);
    EXPECT_EQ(scanState.passes.passesLeft, 1);
    EXPECT_EQ(scanState.attributes, scanState.passes.passCopy);
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::lineCount), 2);
    EXPECT_EQ(transport.commands[0].opcode(), OP_TEST_UNIT_READY);
    EXPECT_EQ(transport.commands[0].timeoutSeconds, 10);

    EXPECT_EQ(get(5, out.data()), 0);
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::mode), 8);
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
    EXPECT_EQ(get(5, out.data()), -1003);

    // The spare slots are never sent and keep the bytes they were loaded with.
    for (std::uint8_t spare : {0x19, 0x1A, 0x1C, 0x1D, 0xDE, 0xDF})
        EXPECT_TRUE(transport.withOpcode(spare).empty());
    const std::vector<std::uint8_t> spareBytes[] = {{0x19, 0, 0, 0, 0x00, 0},
                                                    {0x1A, 0, 0, 0, 0x13, 0},
                                                    {0x1C, 0, 0, 0, 0x00, 0},
                                                    {0x1D, 0, 0, 0, 0x00, 0},
                                                    {0xDE, 0, 0, 0, 0, 0, 0, 0x80, 0, 0},
                                                    {0xDF, 0, 0, 0, 0, 0, 0, 0, 0x04, 0}};
    const int spareSlots[] = {SLOT_SPARE_19, SLOT_SPARE_1A, SLOT_SPARE_1C,
                              SLOT_SPARE_1D, SLOT_SPARE_DE, SLOT_SPARE_DF};
    for (int k = 0; k < 6; ++k) {
        const CommandSlot& slot = commandTable.slots[spareSlots[k]];
        EXPECT_EQ(std::vector<std::uint8_t>(slot.commandBytes, slot.commandBytes + slot.commandLength),
                  spareBytes[k]);
    }
}

TEST_F(LaterPass, AColourScanWhoseFirstStartFailedStartsChannelTwoButCannotDeliverIt) {
    ASSERT_EQ(identify({}), 1);
    auto host = freshBlock(attributes::size);
    vDefaultAttribute(host.data());
    // An earlier scan of the same geometry is no measure of what this scan told the host.
    transport.queue(OP_DATA_STATUS, dataStatus(0, 10, 2));
    vScannerStartScan(host.data());
    ASSERT_EQ(statusOf(host), 1);

    putLE16(host.data(), attributes::mode, 14);
    transport.queue(OP_SET_WINDOW, {2, {}});
    vScannerStartScan(host.data());
    ASSERT_EQ(statusOf(host), -1004);
    ASSERT_EQ(scanState.passes.passesLeft, 2);
    ASSERT_TRUE(scanState.passes.multiPass);

    transport.commands.clear();
    transport.setDefault(OP_DATA_STATUS, dataStatus(0, 10, 2));
    std::vector<std::uint8_t> out(100);
    EXPECT_EQ(get(5, out.data()), -1011);
    EXPECT_EQ(delivered(), kUntouched);
    // Channel 2 was started from the copy, then stopped.
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::mode), 4);
    EXPECT_EQ(scanState.decisions.channelIndex, 1);
    ASSERT_GE(transport.commands.size(), 2u);
    EXPECT_EQ(transport.commands[0].opcode(), OP_TEST_UNIT_READY);
    EXPECT_EQ(transport.commands[0].timeoutSeconds, 10);
    const auto scans = transport.withOpcode(OP_SCAN);
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[0].bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x51, 0}));
    EXPECT_EQ(scans[1].bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x40, 0}));
    EXPECT_TRUE(transport.withOpcode(OP_READ).empty());
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
    EXPECT_EQ(get(5, out.data()), -1003);
}

TEST_F(LaterPass, ReadinessWaitPollsWithoutPauseForAtMostThirteenSeconds) {
    endFirstPass();
    transport.setDefault(OP_TEST_UNIT_READY, {2, {}});
    const std::uint32_t start = clock.now();
    std::uint8_t out[100];
    EXPECT_EQ(get(5, out), -1004);  // the start's own readiness check fails too
    EXPECT_EQ(delivered(), kUntouched);
    EXPECT_EQ(left(), kUntouched);
    const auto polls = transport.withOpcode(OP_TEST_UNIT_READY);
    ASSERT_GE(polls.size(), 3u);
    EXPECT_EQ(polls[1].tick - polls[0].tick, 1u) << "no pause between polls";
    EXPECT_EQ(polls[0].timeoutSeconds, 10);
    EXPECT_EQ(polls.back().timeoutSeconds, 30);
    EXPECT_LT(polls[polls.size() - 2].tick - start, 13000u);
    EXPECT_GE(polls.back().tick - start, 13000u);
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
    EXPECT_EQ(get(5, out), -1003);
}

TEST_F(LaterPass, NullOutputStillStartsThePassThenEndsIt) {
    endFirstPass();
    transport.setDefault(OP_DATA_STATUS, dataStatus(0, 10, 2));
    EXPECT_EQ(get(5, nullptr), -1003);
    EXPECT_EQ(scanState.passes.passesLeft, 1);
    EXPECT_EQ(transport.withOpcode(OP_SCAN).size(), 1u);
    std::uint8_t out[100];
    LineSource lines(transport, 10);
    EXPECT_EQ(get(5, out), 0);
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::mode), 8);
}

}  // namespace
}  // namespace quillon::test
