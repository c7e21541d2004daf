#include "scan/plane_memory.h"

#include <algorithm>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace quillon::host {

namespace {
// Below this the faults cost less than a thread.
constexpr std::size_t kTendFrom = std::size_t{16} << 20;
// The thread's unit of work: the caller waits for one piece at most.
constexpr std::size_t kPiece = std::size_t{4} << 20;
constexpr std::size_t kPage = 4096;

std::size_t pageUp(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

void giveBackPages(std::uint8_t* at, std::size_t bytes) {
#if defined(_WIN32)
    VirtualFree(at, bytes, MEM_DECOMMIT);
#else
    madvise(at, bytes, MADV_DONTNEED);
#endif
}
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
    claimedHere_ = toldHere_ = 0;
    stop_ = false;
    claimed_ = touchFrom_ = touchEnd_ = consumed_ = 0;
    if (bytes >= kTendFrom) {
        try {
            tending_ = std::thread([this] { tend(); });
        } catch (const std::system_error&) {
            // No thread: the lines' own writes fault the pages in, and release gives them back.
        }
    }
    return true;
}

std::uint8_t* PlaneMemory::writable(std::size_t end) {
    if (!tending_.joinable() || end <= claimedHere_) return data_;
    std::unique_lock<Mutex> lock(mutex_);
    moved_.wait(lock, [&] { return touchFrom_ >= end || touchEnd_ == touchFrom_; });
    claimed_ = claimedHere_ = std::max(claimed_, end);
    return data_;
}

void PlaneMemory::consumed(std::size_t upTo) {
    if (!tending_.joinable() || upTo < toldHere_ + kPiece) return;
    toldHere_ = upTo;
    {
        std::lock_guard<Mutex> lock(mutex_);
        consumed_ = upTo;
    }
    moved_.notify_all();
}

void PlaneMemory::tend() {
    std::unique_lock<Mutex> lock(mutex_);
    touchAhead(lock);
    giveBack(lock);
}

// Pages ahead of what the caller has claimed, a piece at a time. The pages are fresh and read
// as zeros: writing a zero into each only makes it present.
void PlaneMemory::touchAhead(std::unique_lock<Mutex>& lock) {
    std::size_t ready = 0;
    while (!stop_) {
        const std::size_t from = pageUp(std::max(ready, claimed_));
        if (from >= bytes_) return;
        touchFrom_ = from;
        touchEnd_ = std::min(from + kPiece, bytes_);
        lock.unlock();
        volatile std::uint8_t* pages = data_;
        for (std::size_t at = from; at < touchEnd_; at += kPage) pages[at] = 0;
        lock.lock();
        ready = touchEnd_;
        touchFrom_ = touchEnd_ = 0;
        moved_.notify_all();
    }
}

// Whole pages below what was read go back, a piece or more at a time.
void PlaneMemory::giveBack(std::unique_lock<Mutex>& lock) {
    std::size_t released = 0;
    for (;;) {
        moved_.wait(lock, [&] { return stop_ || consumed_ / kPage * kPage > released; });
        if (stop_) return;
        const std::size_t upTo = consumed_ / kPage * kPage;
        lock.unlock();
        giveBackPages(data_ + released, upTo - released);
        released = upTo;
        lock.lock();
    }
}

void PlaneMemory::release() {
    if (data_ == nullptr) return;
    if (tending_.joinable()) {
        {
            std::lock_guard<Mutex> lock(mutex_);
            stop_ = true;
        }
        moved_.notify_all();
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

}  // namespace quillon::host
