#include <windows.h>

#include "platform/clock_common.h"

namespace quillon::platform {

std::uint32_t tickCount() {
    if (const TickSource* source = detail::tickSource) return source->now(source->context);
    return GetTickCount();
}

void sleepWithinWait(std::uint32_t remainingMs) {
    if (detail::advanceTickSource(remainingMs)) return;
    Sleep(remainingMs);
}

}  // namespace quillon::platform
