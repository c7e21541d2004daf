// A block of memory held for one scan: a movable global block, locked for its whole life.
#pragma once

#include <cstdint>

namespace quillon {

struct ScanBuffer {
    void* handle = nullptr;        // present while set
    std::uint8_t* data = nullptr;  // the locked memory
    bool present() const { return handle != nullptr; }
};

// Obtains and locks bytes of memory; on failure the buffer stays absent and false is returned.
bool allocScanBuffer(ScanBuffer& buffer, std::uint32_t bytes);

// Frees a present buffer and makes it absent; an absent buffer is left alone.
void releaseScanBuffer(ScanBuffer& buffer);

}  // namespace quillon
