// Putting the driver on the device's simulated clock, so that its busy waits pass on the same
// virtual time as the device's delays. `caller` is an address inside the module that called
// transportAttach; a null clock puts the driver back on the system clock.
#pragma once

#include "protocol/clock.h"

namespace talvex::front {

void bindDriverClock(SimulatedClock* clock, void* caller);

}  // namespace talvex::front
