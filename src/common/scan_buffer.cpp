/*
 * Pairs allocation with locking, so a buffer is either present with usable memory or absent.
 */
#include "common/scan_buffer.h"

#include "platform/global_memory.h"

namespace quillon {

bool allocScanBuffer(ScanBuffer& buffer, std::uint32_t bytes) {
    buffer.handle = platform::globalAlloc(bytes);
    if (buffer.handle == nullptr) return false;
    void* memory = platform::globalLock(buffer.handle);
    if (memory == nullptr) {
        // present() looks only at the handle, so a block that cannot be locked must not leave its
        // handle behind.
        platform::globalFree(buffer.handle);
        buffer.handle = nullptr;
        return false;
    }
    buffer.data = static_cast<std::uint8_t*>(memory);
    return true;
}

void releaseScanBuffer(ScanBuffer& buffer) {
    if (!buffer.present()) return;
    platform::globalFree(buffer.handle);
    buffer.handle = nullptr;
    buffer.data = nullptr;
}

}  // namespace quillon
