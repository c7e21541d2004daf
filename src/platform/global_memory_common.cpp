#include "platform/global_memory_common.h"

#include "platform/global_memory.h"

namespace quillon::platform {

namespace {
unsigned failCountdown = 0;
int live = 0;
}  // namespace

void failAllocationAfter(unsigned count) { failCountdown = count; }
int liveAllocations() { return live; }

namespace detail {

bool allocationShouldFail() {
    if (failCountdown == 0) return false;
    return --failCountdown == 0;
}

void countAllocated() { ++live; }
void countFreed() { --live; }

}  // namespace detail
}  // namespace quillon::platform
