// Running one command through the transport, with the busy retry, and the waits.
#pragma once

#include <cstdint>

#include "common/step_result.h"

namespace quillon {

// A scanner answering busy is asked again every 2000 ms; after this many busy answers in a
// row (300 s, ample for a lamp warm-up) the command gives up with STEP_BUSY_TIMEOUT.
inline constexpr unsigned kBusyRetryLimit = 150;
inline constexpr std::uint32_t kBusyPauseMs = 2000;
inline constexpr std::uint16_t kDelayedCommandPauseMs = 800;

StepResult runCommand(int slot);         // with exchangePair
StepResult runCommandDelayed(int slot);  // with transferPair, after 800 ms
StepResult checkReady(std::uint16_t timeLimitSeconds);

void waitSeconds(std::uint16_t seconds);
void waitMilliseconds(std::uint16_t milliseconds);
// The same busy wait for a 32-bit duration.
void waitFor(std::uint32_t milliseconds);

}  // namespace quillon
