// A millisecond clock that moves only when told: waits in the driver jump it forward,
// so no test waits in real time.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quillon::test {

class VirtualClock {
public:
    explicit VirtualClock(std::uint32_t start = 1000) : now_(start) {
        source_ = {&VirtualClock::read, &VirtualClock::jump, this};
        install();
    }
    ~VirtualClock() { platform::setTickSource(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Puts this clock back in place after a test replaced the tick source for a moment.
    void install() { platform::setTickSource(&source_); }

    std::uint32_t now() const { return now_; }
    void advance(std::uint32_t ms) { now_ += ms; }  // wraps like the system tick count
    void set(std::uint32_t ms) { now_ = ms; }

private:
    static std::uint32_t read(void* self) { return static_cast<VirtualClock*>(self)->now_; }
    static void jump(void* self, std::uint32_t ms) { static_cast<VirtualClock*>(self)->now_ += ms; }

    std::uint32_t now_;
    platform::TickSource source_{};
};

}  // namespace quillon::test
