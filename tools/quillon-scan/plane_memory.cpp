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
constexpr std::size_t kTendFrom = std::size_t{16} << 20;
// The system's map of the process is held for each piece: other threads' allocations wait
// for one piece at most.
constexpr std::size_t kPiece = std::size_t{4} << 20;
constexpr std::size_t kPage = 4096;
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
    told_ = consumed_ = 0;
#if defined(MADV_POPULATE_WRITE)
    if (bytes >= kTendFrom) {
        stop_ = false;
        try {
            tending_ = std::thread([this] { tend(); });
        } catch (const std::system_error&) {
            // No thread: the lines' own writes fault the pages in, and release gives them back.
        }
    }
#endif
    return true;
}

void PlaneMemory::consumed(std::size_t upTo) {
    if (!tending_.joinable() || upTo < told_ + kPiece) return;
    told_ = upTo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        consumed_ = upTo;
    }
    moved_.notify_one();
}

void PlaneMemory::tend() {
#if defined(MADV_POPULATE_WRITE)
    // Makes the pages present and writable; what the lines wrote meanwhile stays. A kernel
    // without the advice refuses the first piece, and the writes fault the pages in as before.
    for (std::size_t at = 0; at < bytes_ && !stop_; at += kPiece) {
        const std::size_t piece = bytes_ - at < kPiece ? bytes_ - at : kPiece;
        if (madvise(data_ + at, piece, MADV_POPULATE_WRITE) != 0) break;
    }
    // Whole pages below what was read go back, a piece at a time.
    std::size_t released = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        moved_.wait(lock, [&] { return stop_ || consumed_ / kPage * kPage > released; });
        if (stop_) return;
        const std::size_t upTo = consumed_ / kPage * kPage;
        lock.unlock();
        madvise(data_ + released, upTo - released, MADV_DONTNEED);
        released = upTo;
        lock.lock();
    }
#endif
}

void PlaneMemory::release() {
    if (data_ == nullptr) return;
    if (tending_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        moved_.notify_one();
        tending_.join();
    }
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, bytes_);
#endif
    data_ = nullptr;
    bytes_ = 0;
}

}  // namespace quillon::tool
