// The replaceable tick source shared by the two system clocks.
#pragma once

#include "platform/clock.h"

namespace quillon::platform::detail {

extern const TickSource* tickSource;

// Moves a replaced clock on by ms; false on the system clock, which only time moves.
bool advanceTickSource(std::uint32_t ms);

}  // namespace quillon::platform::detail
