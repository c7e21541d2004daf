#include "command/executor.h"

#include <gtest/gtest.h>

#include "command/command_table.h"
#include "driver_fixture.h"
#include "platform/clock.h"

namespace quillon::test {
namespace {

class Executor : public DriverTest {};

TEST_F(Executor, LoadedTableHoldsTheInitialBytesAndPointers) {
    // One row per slot, in slot order, so adding or moving a slot means changing this list and the
    // timeouts below together. The commands are 6 or 10 bytes long.
    const std::vector<std::vector<std::uint8_t>> expected = {{0x00, 0, 0, 0, 0x00, 0},
                                                             {0x03, 0, 0, 0, 0x04, 0},
                                                             {0x04, 0, 0, 0, 0x00, 0},
                                                             {0x08, 0, 0, 0, 0x00, 0},
                                                             {0x0F, 0, 0, 0, 0x06, 0},
                                                             {0x10, 0, 0, 0, 0x00, 0},
                                                             {0x12, 0, 0, 0, 0x60, 0},
                                                             {0x15, 0, 0, 0, 0x0B, 0},
                                                             {0x16, 0, 0, 0, 0x0A, 0},
                                                             {0x19, 0, 0, 0, 0x00, 0},
                                                             {0x1A, 0, 0, 0, 0x13, 0},
                                                             {0x1B, 0, 0, 0, 0x40, 0},
                                                             {0x1C, 0, 0, 0, 0x00, 0},
                                                             {0x1D, 0, 0, 0, 0x00, 0},
                                                             {0x55, 0, 0x27, 0, 0, 0, 0, 0, 0, 0},
                                                             {0xDE, 0, 0, 0, 0, 0, 0, 0x80, 0, 0},
                                                             {0xDF, 0, 0, 0, 0, 0, 0, 0, 0x04, 0}};
    // In seconds. Slots 3 and 4, opcodes 0x08 and 0x0F, are the ones that start with more than 10.
    const std::uint16_t timeouts[kSlotCount] = {10, 10, 10, 30, 60, 10, 10, 10, 10,
                                                10, 10, 10, 10, 10, 10, 10, 10};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CommandSlot& s = commandTable.slots[slot];
        ASSERT_EQ(s.commandLength, expected[slot].size()) << "slot " << slot;
        EXPECT_EQ(std::vector<std::uint8_t>(s.commandBytes, s.commandBytes + s.commandLength), expected[slot])
            << "slot " << slot;
        // Compares addresses, not contents: each slot must point at its own row of the table's
        // storage.
        EXPECT_EQ(s.commandBytes, commandTable.bytes[slot]);
        EXPECT_EQ(s.timeoutSeconds, timeouts[slot]) << "slot " << slot;
    }
    // Both directions of the exchange pair share one buffer, so a command's reply overwrites
    // whatever was prepared there for sending.
    EXPECT_EQ(exchangePair.in.buffer, exchangeBuffer);
    EXPECT_EQ(exchangePair.out.buffer, exchangeBuffer);
}

TEST_F(Executor, BusyTwiceThenDoneIsSentThreeTimesTwoPausesApart) {
    // Two busy replies are queued; the third attempt finds the queue empty and gets the
    // transport's default answer, which is success.
    transport.queueRepeated(OP_INQUIRY, {3, {}}, 2);
    const std::uint32_t start = clock.now();
    EXPECT_EQ(runCommand(SLOT_INQUIRY), STEP_OK);
    ASSERT_EQ(transport.commands.size(), 3u);
    EXPECT_GE(transport.commands[1].tick - transport.commands[0].tick, 2000u);
    EXPECT_GE(transport.commands[2].tick - transport.commands[1].tick, 2000u);
    EXPECT_GE(clock.now() - start, 4000u);
}

TEST_F(Executor, OnlyTheLowSixteenBitsOfTheTransportResultCount) {
    transport.queue(OP_INQUIRY, {0x00070003, {}});  // busy
    transport.queue(OP_INQUIRY, {0x12340000, {}});  // done
    EXPECT_EQ(runCommand(SLOT_INQUIRY), STEP_OK);
    EXPECT_EQ(transport.commands.size(), 2u);
    // The upper half is dropped from the returned value as well: 0x00010007 comes back as 7.
    transport.queue(OP_INQUIRY, {0x00010007, {}});
    EXPECT_EQ(runCommand(SLOT_INQUIRY), 7);
}

TEST_F(Executor, DelayedCommandPausesOnceBeforeTheFirstAttemptOnly) {
    transport.queue(OP_READ, {3, {}});
    const std::uint32_t start = clock.now();
    EXPECT_EQ(runCommandDelayed(SLOT_READ), STEP_OK);
    ASSERT_EQ(transport.commands.size(), 2u);
    EXPECT_EQ(transport.commands[0].tick - start, 800u);
    // Exactly 2000, not 2800: the 800 ms delay belongs to the first attempt and is not repeated
    // before a retry.
    EXPECT_EQ(transport.commands[1].tick - transport.commands[0].tick, 2000u);
}

TEST_F(Executor, DelayedCommandUsesTheTransferPair) {
    std::uint8_t destination[4] = {};
    transferPair.in = {4, destination};
    transferPair.out = {0, nullptr};
    // A decoy: if the delayed command used the exchange pair, the recorded length would be 96
    // instead of 4.
    exchangePair.in.length = 96;
    // The reply is one byte longer than the destination, while the request still asks for four.
    transport.queue(OP_READ, {0, {1, 2, 3, 4, 5}});
    EXPECT_EQ(runCommandDelayed(SLOT_READ), STEP_OK);
    EXPECT_EQ(transport.commands[0].inLength, 4u);
    EXPECT_EQ(destination[3], 4);
}

// The limit as docs/decisions.md and the header promise it (150 pauses of 2 s, 151 attempts),
// written out rather than read from kBusyRetryLimit, so that a changed constant fails here.
TEST_F(Executor, EndlessBusyGivesUpAfterTheDocumentedLimit) {
    transport.setDefault(OP_TEST_UNIT_READY, {3, {}});
    EXPECT_EQ(runCommand(SLOT_TEST_UNIT_READY), STEP_BUSY_TIMEOUT);
    EXPECT_EQ(transport.commands.size(), 151u);
    EXPECT_EQ(transport.commands.back().tick - transport.commands.front().tick, 300000u);
}

TEST_F(Executor, CheckReadyLeavesItsLimitInSlotZeroAndMovesNoData) {
    // Leftover lengths from an earlier command; checkReady has to clear both or the scanner would
    // be asked to move data.
    exchangePair.in.length = 96;
    exchangePair.out.length = 11;
    EXPECT_EQ(checkReady(30), STEP_OK);
    EXPECT_EQ(transport.commands[0].timeoutSeconds, 30);
    EXPECT_EQ(transport.commands[0].inLength, 0u);
    EXPECT_EQ(transport.commands[0].outLength, 0u);
    // The limit stays in the slot after the call, so the plain runCommand that follows also runs
    // with 30 instead of the initial 10.
    EXPECT_EQ(commandTable.slots[SLOT_TEST_UNIT_READY].timeoutSeconds, 30);
    EXPECT_EQ(runCommand(SLOT_TEST_UNIT_READY), STEP_OK);
    EXPECT_EQ(transport.commands[1].timeoutSeconds, 30);
}

TEST_F(Executor, WaitsLastTheirFullDurationAcrossTheTickWrap) {
    // The first start wraps 256 ticks into the wait, the second on the very next tick, and the
    // third does not wrap. From 0xFFFFFF00, 800 ms ends at 0x220, and unsigned subtraction still
    // yields 800.
    for (std::uint32_t start : {0xFFFFFF00u, 0xFFFFFFFFu, 5u}) {
        clock.set(start);
        waitMilliseconds(800);
        EXPECT_EQ(clock.now() - start, 800u);
        waitSeconds(2);
        EXPECT_EQ(clock.now() - start, 2800u);
    }
}

// The system's sleep within a wait may end early (a signal, a coarse timer) or late: a clock
// whose advance covers only part of the time asked, or more, stands for it. The wait reads the
// count again after each sleep and never ends before its duration.
TEST_F(Executor, AWaitSleepsAgainAfterASleepThatEndsEarly) {
    struct Sleeper {
        const char* name;
        std::uint32_t (*moved)(std::uint32_t asked, int sleepsBefore);
        std::uint32_t waited;  // of 800 ms
        int sleeps;
    };
    const Sleeper sleepers[] = {
        {"the time asked", [](std::uint32_t asked, int) { return asked; }, 800, 1},
        {"half of it, at least 1 ms", [](std::uint32_t asked, int) { return asked / 2 > 0 ? asked / 2 : 1; },
         800, 11},
        {"none the first time", [](std::uint32_t asked, int before) { return before == 0 ? 0u : asked; }, 800,
         2},
        {"a timer tick more", [](std::uint32_t asked, int) { return asked + 15; }, 815, 1},
    };
    for (const Sleeper& sleeper : sleepers) {
        SCOPED_TRACE(sleeper.name);
        struct State {
            std::uint32_t now;
            const Sleeper* sleeper;
            int sleeps;
        } state{0xFFFFFE00u, &sleeper, 0};
        const platform::TickSource source{[](void* s) { return static_cast<State*>(s)->now; },
                                          [](void* s, std::uint32_t asked) {
                                              auto* st = static_cast<State*>(s);
                                              st->now += st->sleeper->moved(asked, st->sleeps);
                                              ++st->sleeps;
                                          },
                                          &state};
        platform::setTickSource(&source);
        waitMilliseconds(800);
        clock.install();
        EXPECT_EQ(state.now - 0xFFFFFE00u, sleeper.waited);
        EXPECT_EQ(state.sleeps, sleeper.sleeps);
    }
}

TEST_F(Executor, TickWrapDuringBusyRetryChangesNothing) {
    clock.set(0xFFFFF000u);
    transport.queue(OP_INQUIRY, {3, {}});
    EXPECT_EQ(runCommand(SLOT_INQUIRY), STEP_OK);
    EXPECT_EQ(transport.commands[1].tick - transport.commands[0].tick, 2000u);
}

}  // namespace
}  // namespace quillon::test
