// Memory for the colour planes a scan holds: hundreds of megabytes, every byte written once
// by its line before it is read. A fresh page costs a fault at its first touch, about a
// microsecond each here, 80 000 of them for the planes of a 1200-dpi colour scan; on Linux a
// thread of its own has the system make the pages ready ahead of the lines that fill them,
// without touching what they hold.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

private:
    void populate();

    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::thread populating_;
    std::atomic<bool> stop_{false};
};

}  // namespace quillon::tool
