/*
 * Keeps the pointer to a replacement clock, not a copy of it; null means the system clock.
 */
#include "platform/clock_common.h"

namespace quillon::platform {

namespace detail {
const TickSource* tickSource = nullptr;
}

void setTickSource(const TickSource* source) { detail::tickSource = source; }

void waitingFor(std::uint32_t remainingMs) {
    const TickSource* source = detail::tickSource;
    if (source != nullptr && source->advance != nullptr) source->advance(source->context, remainingMs);
}

}  // namespace quillon::platform
