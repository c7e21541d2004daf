// Movable global memory: what a scan buffer is made of. Every block comes zeroed.
#pragma once

#include <cstdint>

namespace quillon::platform {

void* globalAlloc(std::uint32_t bytes);  // a handle, or null
void* globalLock(void* handle);          // the memory, or null
void globalFree(void* handle);

// Test hooks: the allocation that many from now fails (1 = the next; 0 = none), and
// the number of blocks allocated and not yet freed.
void failAllocationAfter(unsigned count);
int liveAllocations();
// Test hook: the number of blocks allocated since the module was loaded.
unsigned allocationsMade();
// Test hook: every block allocated from now on is filled with `byte` (-1: left as it comes),
// so that a byte the library delivers without writing it shows.
void poisonAllocations(int byte);

}  // namespace quillon::platform
