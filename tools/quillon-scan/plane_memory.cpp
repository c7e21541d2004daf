#include "plane_memory.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace quillon::tool {

namespace {
// Below this the faults cost less than a thread.
constexpr std::size_t kPopulateFrom = std::size_t{16} << 20;
// The system's map of the process is held for each piece: other threads' allocations wait
// for one piece at most.
constexpr std::size_t kPopulatePiece = std::size_t{4} << 20;
}  // namespace

bool PlaneMemory::allocate(std::size_t bytes) {
    release();
    if (bytes == 0) bytes = 1;
#if defined(_WIN32)
    void* at = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (at == nullptr) return false;
#else
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return false;
#endif
    data_ = static_cast<std::uint8_t*>(at);
    bytes_ = bytes;
#if defined(MADV_POPULATE_WRITE)
    if (bytes >= kPopulateFrom) {
        stop_ = false;
        try {
            populating_ = std::thread([this] { populate(); });
        } catch (const std::system_error&) {
            // No thread: the lines' own writes fault the pages in.
        }
    }
#endif
    return true;
}

void PlaneMemory::populate() {
#if defined(MADV_POPULATE_WRITE)
    // Makes the pages present and writable; what the lines wrote meanwhile stays. A kernel
    // without the advice refuses the first piece, and the writes fault the pages in as before.
    for (std::size_t at = 0; at < bytes_ && !stop_; at += kPopulatePiece) {
        const std::size_t piece = bytes_ - at < kPopulatePiece ? bytes_ - at : kPopulatePiece;
        if (madvise(data_ + at, piece, MADV_POPULATE_WRITE) != 0) return;
    }
#endif
}

void PlaneMemory::release() {
    if (data_ == nullptr) return;
    stop_ = true;
    if (populating_.joinable()) populating_.join();
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, bytes_);
#endif
    data_ = nullptr;
    bytes_ = 0;
}

}  // namespace quillon::tool
