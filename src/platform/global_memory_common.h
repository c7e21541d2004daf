// Allocation failure injection and live-block counting, shared by both systems.
#pragma once

namespace quillon::platform::detail {

bool allocationShouldFail();
void countAllocated();
void countFreed();
int poisonByte();  // -1: none

}  // namespace quillon::platform::detail
