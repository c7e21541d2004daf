// The system's millisecond tick count, and the hook through which tests and the emulated
// scanner put a virtual clock in its place.
#pragma once

#include <cstdint>

namespace quillon::platform {

std::uint32_t tickCount();

// Called by a poll between two readings of the tick count, with the milliseconds still to
// go. The system clock ignores it; a virtual clock moves on by that much.
void waitingFor(std::uint32_t remainingMs);

// Called by a wait between two readings of the tick count, with the milliseconds still to go:
// on the system clock the thread sleeps about that long (Sleep, nanosleep) instead of reading
// the count again at once; a virtual clock moves on by that much. The wait reads the count
// after it, so a sleep that ends early only means another one.
void sleepWithinWait(std::uint32_t remainingMs);

struct TickSource {
    std::uint32_t (*now)(void* context);
    void (*advance)(void* context, std::uint32_t ms);  // may be null
    void* context;
};

// Replaces the system clock; null restores it. The source must outlive its use.
void setTickSource(const TickSource* source);

}  // namespace quillon::platform
