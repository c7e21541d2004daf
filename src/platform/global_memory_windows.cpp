#include <windows.h>

#include <cstring>

#include "platform/global_memory.h"
#include "platform/global_memory_common.h"

namespace quillon::platform {

void* globalAlloc(std::uint32_t bytes) {
    if (detail::allocationShouldFail()) return nullptr;
    // Zeroed: a line a transport reports moved but never wrote must not deliver stale heap.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == nullptr) return nullptr;
    detail::countAllocated();
    if (detail::poisonByte() >= 0) {
        void* memory = GlobalLock(block);
        if (memory != nullptr) std::memset(memory, detail::poisonByte(), bytes);
        GlobalUnlock(block);
    }
    return block;
}

void* globalLock(void* handle) { return GlobalLock(static_cast<HGLOBAL>(handle)); }

void globalFree(void* handle) {
    if (handle == nullptr) return;
    HGLOBAL block = static_cast<HGLOBAL>(handle);
    GlobalUnlock(block);
    GlobalFree(block);
    detail::countFreed();
}

}  // namespace quillon::platform
