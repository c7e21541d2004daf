// Memory for the colour planes a scan holds: hundreds of megabytes, every byte written once
// by its line before it is read, and read once. A fresh page costs a fault at its first touch,
// about a microsecond each here, 80 000 of them for the planes of a 1200-dpi colour scan, and
// giving the pages back costs about as much again. So a thread of the plane's own touches the
// pages ahead of the lines that fill them, and later gives back the pages that have been read,
// while the scan goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/thread_sync.h"

namespace quillon::host {

class PlaneMemory {
public:
    PlaneMemory() = default;
    ~PlaneMemory() { release(); }
    PlaneMemory(const PlaneMemory&) = delete;
    PlaneMemory& operator=(const PlaneMemory&) = delete;

    // False, holding nothing, when the memory cannot be had.
    bool allocate(std::size_t bytes);
    void release();

    // The plane, for bytes 0 .. end - 1 to be written: the plane's thread touches no page
    // below `end` from now on (this waits, rarely, while it finishes one that reaches there).
    std::uint8_t* writable(std::size_t end);
    const std::uint8_t* data() const { return data_; }

    // Bytes 0 .. upTo - 1 are not read again: their pages may go back to the system.
    void consumed(std::size_t upTo);

private:
    void tend();  // the plane's thread
    void touchAhead(std::unique_lock<Mutex>& lock);
    void giveBack(std::unique_lock<Mutex>& lock);

    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::thread tending_;
    // The caller's thread only: how far writable and consumed have passed their word on.
    std::size_t claimedHere_ = 0, toldHere_ = 0;

    Mutex mutex_;
    CondVar moved_;
    bool stop_ = false;          // guarded by mutex_
    std::size_t claimed_ = 0;    // guarded: bytes below are the caller's to write
    std::size_t touchFrom_ = 0;  // guarded: the piece the thread is touching,
    std::size_t touchEnd_ = 0;   //   empty when none
    std::size_t consumed_ = 0;   // guarded
};

}  // namespace quillon::host
