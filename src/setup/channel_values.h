// The per-channel values of a scan request, checked before any command: each must reach the
// scanner as the very value the host chose, not as another one that its byte happens to hold.
#pragma once

#include <cstdint>

namespace quillon {

// False when an entry the scan uses would be changed on its way out: a channelParamA or
// channelParamC off its list's grid (rounded to a neighbour's position) or whose position
// does not fit the mode page's byte, or a channelParamB beyond a signed byte where the
// extended settings carry it. A three-pass scan uses all three entries, any other the first.
// Grid values the scanner does not list go out as they are: refusing them is the scanner's.
bool channelValuesSendable(const std::uint8_t* block);

}  // namespace quillon
