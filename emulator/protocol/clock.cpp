/*
 * Counts whole microseconds from construction on the steady clock, which wall-clock changes do not
 * disturb, and waits by sleeping for the remainder until a fresh reading reaches the target.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace talvex {

namespace {
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RealClock::RealClock() : startNs_(steadyNs()) {}

std::uint64_t RealClock::nowUs() { return static_cast<std::uint64_t>((steadyNs() - startNs_) / 1000); }

void RealClock::waitUntilUs(std::uint64_t timeUs) {
    for (std::uint64_t now = nowUs(); now < timeUs; now = nowUs())
        std::this_thread::sleep_for(std::chrono::microseconds(timeUs - now));
}

}  // namespace talvex
