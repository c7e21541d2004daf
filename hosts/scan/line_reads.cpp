/*
 * Divides a capped byte budget by the line size to get the lines per call.
 */
#include "scan/line_reads.h"

#include <algorithm>

#include "platform/transport_functions.h"

namespace quillon::host {

namespace {

constexpr std::size_t kBytesPerCall = 512 * 1024;

std::size_t bytesPerCall() {
    const std::size_t bytes = transportMaxTransfer();
    // Zero from the transport counts as no limit.
    return bytes != 0 ? std::min(bytes, kBytesPerCall) : kBytesPerCall;
}

}  // namespace

std::uint32_t linesPerCall(std::size_t lineBytes, std::uint32_t lines) {
    const std::size_t fit = bytesPerCall() / std::max<std::size_t>(lineBytes, 1);
    // An oversized line makes fit 0, raised to 1; the inner max keeps clamp's bounds ordered when
    // lines is 0.
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(fit, 1, std::max<std::uint32_t>(lines, 1)));
}

}  // namespace quillon::host
