#include <cstdlib>
#include <cstring>

#include "platform/global_memory.h"
#include "platform/global_memory_common.h"

namespace quillon::platform {

// A handle is the block itself: nothing moves memory on Linux, so locking returns it.
// Zeroed like the Windows build's blocks, so that a line a transport reports moved but never
// wrote is zeros, never another scan's or another program's heap.
void* globalAlloc(std::uint32_t bytes) {
    if (detail::allocationShouldFail()) return nullptr;
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) return nullptr;
    detail::countAllocated();
    if (detail::poisonByte() >= 0) std::memset(block, detail::poisonByte(), bytes);
    return block;
}

void* globalLock(void* handle) { return handle; }

void globalFree(void* handle) {
    if (handle == nullptr) return;
    std::free(handle);
    detail::countFreed();
}

}  // namespace quillon::platform
