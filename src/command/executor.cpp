/*
 * Runs table commands through the transport, repeating a command while the scanner answers busy,
 * and provides the waits. Both run functions share one retry loop and differ in the descriptor
 * pair and the pause beforehand. The pair's lengths must be set before a run, as the readiness
 * check does.
 */
#include "command/executor.h"

#include "command/command_table.h"
#include "common/deadline.h"
#include "platform/clock.h"
#include "platform/transport.h"

namespace quillon {

namespace {

StepResult execute(int slot, DataPhasePair& pair) {
    for (unsigned busyAnswers = 0;; ++busyAnswers) {
        std::uint32_t raw = transportExecute(&commandTable.slots[slot], &pair.in, &pair.out);
        auto result = static_cast<StepResult>(raw);  // only the low 16 bits count
        if (result != STEP_BUSY) return result;
        // Tested before the pause, so the last busy answer returns at once: 151 tries with 150
        // pauses between them.
        if (busyAnswers == kBusyRetryLimit) return STEP_BUSY_TIMEOUT;
        waitFor(kBusyPauseMs);
    }
}

}  // namespace

void waitFor(std::uint32_t milliseconds) {
    const Deadline deadline(milliseconds);
    for (;;) {
        // Measured anew after each sleep, so a sleep that ends early is followed by another for
        // the remainder.
        const std::uint32_t elapsed = deadline.elapsed();
        if (elapsed >= milliseconds) return;
        platform::sleepWithinWait(milliseconds - elapsed);
    }
}

void waitSeconds(std::uint16_t seconds) { waitFor(static_cast<std::uint32_t>(seconds) * 1000u); }

void waitMilliseconds(std::uint16_t milliseconds) { waitFor(milliseconds); }

StepResult runCommand(int slot) { return execute(slot, exchangePair); }

StepResult runCommandDelayed(int slot) {
    waitMilliseconds(kDelayedCommandPauseMs);  // once, before the first attempt only
    return execute(slot, transferPair);
}

StepResult checkReady(std::uint16_t timeLimitSeconds) {
    setExchangeLengths(0, 0);
    commandTable.slots[SLOT_TEST_UNIT_READY].timeoutSeconds = timeLimitSeconds;
    return runCommand(SLOT_TEST_UNIT_READY);
}

}  // namespace quillon
