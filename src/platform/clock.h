// The system's millisecond tick count, and the hook through which tests and the emulated
// scanner put a virtual clock in its place.
#pragma once

#include <cstdint>

namespace quillon::platform {

std::uint32_t tickCount();

// Called by a busy wait between two readings of the tick count, with the milliseconds
// still to go. The system clock ignores it; a virtual clock moves on by that much.
void waitingFor(std::uint32_t remainingMs);

struct TickSource {
    std::uint32_t (*now)(void* context);
    void (*advance)(void* context, std::uint32_t ms);  // may be null
    void* context;
};

// Replaces the system clock; null restores it. The source must outlive its use.
void setTickSource(const TickSource* source);

}  // namespace quillon::platform
