/*
 * Prefers a replacement clock, if set, to the Windows tick count.
 */
#include <windows.h>

#include "platform/clock_common.h"

namespace quillon::platform {

std::uint32_t tickCount() {
    if (const TickSource* source = detail::tickSource) return source->now(source->context);
    return GetTickCount();
}

}  // namespace quillon::platform
