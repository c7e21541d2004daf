#include "platform/clock_common.h"

namespace quillon::platform {

namespace detail {
const TickSource* tickSource = nullptr;
}

void setTickSource(const TickSource* source) { detail::tickSource = source; }

bool detail::advanceTickSource(std::uint32_t ms) {
    const TickSource* source = tickSource;
    if (source == nullptr) return false;
    if (source->advance != nullptr) source->advance(source->context, ms);
    return true;
}

void waitingFor(std::uint32_t remainingMs) { detail::advanceTickSource(remainingMs); }

}  // namespace quillon::platform
