#include <time.h>

#include "platform/clock_common.h"

namespace quillon::platform {

std::uint32_t tickCount() {
    if (const TickSource* source = detail::tickSource) return source->now(source->context);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Kept to 32 bits like the Windows tick count: it wraps, and every wait allows for that.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

void sleepWithinWait(std::uint32_t remainingMs) {
    if (detail::advanceTickSource(remainingMs)) return;
    const timespec pause{static_cast<time_t>(remainingMs / 1000u),
                         static_cast<long>(remainingMs % 1000u) * 1000000L};
    nanosleep(&pause, nullptr);  // a signal that cuts it short only means another sleep
}

}  // namespace quillon::platform

// On Linux the emulated scanner runs the driver on its simulated clock through this entry,
// found with dlsym; on Windows it redirects the driver's import of GetTickCount instead.
extern "C" __attribute__((visibility("default"))) void quillonPlatformSetTickSource(
    const quillon::platform::TickSource* source) {
    quillon::platform::setTickSource(source);
}
