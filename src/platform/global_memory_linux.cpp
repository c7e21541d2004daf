#include <cstdlib>
#include <cstring>

#include "platform/global_memory.h"
#include "platform/global_memory_common.h"

namespace quillon::platform {

// A handle is the block itself: nothing moves memory on Linux, so locking returns it.
void* globalAlloc(std::uint32_t bytes) {
    if (detail::allocationShouldFail()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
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
