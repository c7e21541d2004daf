// Memory for the colour planes a scan holds: hundreds of megabytes, every byte written once
// by its line before it is read, and read once. A fresh page costs a fault at its first touch,
// about a microsecond each here, 80 000 of them for the planes of a 1200-dpi colour scan, and
// giving the pages back costs about as much again. On Linux a thread of the plane's own has
// the system make the pages ready ahead of the lines that fill them (without touching what
// they hold), and later gives back the pages that have been read, while the scan goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quillon::tool {

class PlaneMemory {
public:
    PlaneMemory() = default;
    ~PlaneMemory() { release(); }
    PlaneMemory(const PlaneMemory&) = delete;
    PlaneMemory& operator=(const PlaneMemory&) = delete;

    // False, holding nothing, when the memory cannot be had.
    bool allocate(std::size_t bytes);
    void release();

    std::uint8_t* data() const { return data_; }

    // Bytes 0 .. upTo - 1 are not read again: their pages may go back to the system.
    void consumed(std::size_t upTo);

private:
    void tend();  // the plane's thread: populates, then gives back what was read

    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t told_ = 0;  // the last consumed() passed on, the caller's thread only
    std::thread tending_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable moved_;
    std::size_t consumed_ = 0;  // guarded by mutex_
};

}  // namespace quillon::tool
