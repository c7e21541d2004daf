/*
 * Holds the counters and settings that the allocators consult on each allocation and free.
 */
#include "platform/global_memory_common.h"

#include "platform/global_memory.h"

namespace quillon::platform {

namespace {
unsigned failCountdown = 0;
int live = 0;
unsigned made = 0;
int poison = -1;
}  // namespace

void failAllocationAfter(unsigned count) { failCountdown = count; }
int liveAllocations() { return live; }
unsigned allocationsMade() { return made; }
void poisonAllocations(int byte) { poison = byte; }

namespace detail {

bool allocationShouldFail() {
    if (failCountdown == 0) return false;
    // A count of 3 lets two allocations pass and fails the third; the 0 left behind turns the hook
    // off.
    return --failCountdown == 0;
}

void countAllocated() { ++live, ++made; }
int poisonByte() { return poison; }
void countFreed() { --live; }

}  // namespace detail
}  // namespace quillon::platform
