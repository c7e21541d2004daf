// The device's time. A simulated clock jumps where a real one waits, so that a scan on
// simulated time costs no waiting at all while keeping every delay visible to the driver.
#pragma once

#include <cstdint>

namespace talvex {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary start; never goes back.
    virtual std::uint64_t nowUs() = 0;
    // Returns once nowUs() has reached `timeUs`.
    virtual void waitUntilUs(std::uint64_t timeUs) = 0;
    virtual bool simulated() const = 0;
};

class SimulatedClock : public Clock {
public:
    explicit SimulatedClock(std::uint64_t startUs = 0) : now_(startUs) {}
    std::uint64_t nowUs() override { return now_; }
    void waitUntilUs(std::uint64_t timeUs) override {
        if (timeUs > now_) now_ = timeUs;
    }
    bool simulated() const override { return true; }
    void advanceUs(std::uint64_t us) { now_ += us; }

private:
    std::uint64_t now_;
};

class RealClock : public Clock {
public:
    RealClock();
    std::uint64_t nowUs() override;
    void waitUntilUs(std::uint64_t timeUs) override;
    bool simulated() const override { return false; }

private:
    std::int64_t startNs_;
};

}  // namespace talvex
