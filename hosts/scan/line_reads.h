// How much one vScannerGetImage asks for, the same for every host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::host {

// Lines of `lineBytes` each that one call asks for: 512 KiB at most, and no more than the
// transport's largest transfer where it is known (transportMaxTransfer: a real scanner's
// adapter); at least one line, at most `lines`.
std::uint32_t linesPerCall(std::size_t lineBytes, std::uint32_t lines);

}  // namespace quillon::host
