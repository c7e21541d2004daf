/*
 * Checks the second and third passes of a three-pass colour scan, which the host never starts
 * itself: an image request that finds no active scan but passes left starts the next one. The
 * passes work from the driver's copy of the attribute block, whose mode becomes 4 and then 8 as
 * passesLeft falls from 2 to 0. A new pass must have the geometry the host was told for the first
 * one, because the host sized its buffer by it. A failed start or a different geometry drops the
 * remaining passes, and requests after that return -1003.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "delivery_fixture.h"

namespace quillon::test {
namespace {

class LaterPass : public Delivery {
protected:
    // As the first pass of a three-pass colour scan leaves things when it has ended.
    void endFirstPass() {
        // A fatal failure here leaves only this helper, and the test that called it goes on.
        ASSERT_EQ(identify({}), 1);
        scanState.attributes = attributesBlock.data();
        // 0x8E is mode 14 with bit 7 set. The mode has to be stored before the block is copied,
        // since the later passes read the copy; they then expect plain 4 and 8, so bit 7 must not
        // be carried over.
        putLE16(attributesBlock.data(), attributes::mode, 0x8E);
        std::memcpy(scanState.passes.passCopy, attributesBlock.data(), sizeof scanState.passes.passCopy);
        // Passes left together with an inactive scan is the state in which the next image request
        // starts a pass.
        scanState.passes.passesLeft = 2;
        scanState.passes.multiPass = true;
        scanState.scanActive = false;
        scanState.passes.hostLineWidth = 10;  // what the host was told of the first pass
        scanState.passes.hostLineCount = 2;
        // Without this flag the two numbers above do not count, and the pass is refused even if
        // its size matches.
        scanState.passes.hostGeometryKnown = true;
    }
};

TEST_F(LaterPass, AGeometryOtherThanTheFirstPassesIsRefused) {
    endFirstPass();
    // One sample wider than the 10 the host was told. The size is known only once the pass is
    // running, so the refusal has to stop the scanner, which is the last command checked below.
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
    // Five lines are asked for but the pass has two, so two are delivered and the status is still
    // 0. The next request goes on with the next channel.
    EXPECT_EQ(delivered(), 2);
    EXPECT_EQ(getLE16(scanState.passes.passCopy, attributes::mode), 4);
    EXPECT_EQ(scanState.passes.passesLeft, 1);
    // From here the driver reads its own copy and no longer the host's block, and the line count
    // is written there too.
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
    // Whole commands are compared, length included: six bytes for the 0x19 to 0x1D slots and ten
    // for 0xDE and 0xDF. spareSlots below must keep the same order, as both are indexed by k.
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
    // The window command fails after the pass counters have been set, so the scan counts as
    // multi-pass with two passes left although channel 1 never ran.
    transport.queue(OP_SET_WINDOW, {2, {}});
    vScannerStartScan(host.data());
    ASSERT_EQ(statusOf(host), -1004);
    ASSERT_EQ(scanState.passes.passesLeft, 2);
    ASSERT_TRUE(scanState.passes.multiPass);

    transport.commands.clear();
    // The size equals that of the earlier mono scan on purpose. The request is still refused,
    // which shows that the new start discarded the old geometry.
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

// The clock counts milliseconds, so 13000 is the limit of the wait. When it runs out the start is
// tried all the same, and its own check is the last poll, told apart by its 30-second timeout
// against 10 for the waiting polls.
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

// The missing buffer is noticed only after the pass has been started, so channel 2 is used up
// without delivering a line and the next request moves on to channel 3, mode 8.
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
