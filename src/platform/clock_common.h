// The replaceable tick source shared by the two system clocks.
#pragma once

#include "platform/clock.h"

namespace quillon::platform::detail {

extern const TickSource* tickSource;

}  // namespace quillon::platform::detail
