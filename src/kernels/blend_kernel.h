// Vertical linear blending: the group of one scanned line.
// Contract: blended line k (1..d) is (p*(d+1-k) + c*k) / (d+1) per sample, truncated,
// formed in 32 bits; the group is d blended lines followed by a copy of the current line.
#pragma once

#include <cstdint>

namespace quillon {

struct BlendState {
    bool first = true;         // the previous line does not yet hold a scanned line
    std::uint16_t excess = 0;  // requested resolution - scanned resolution, 16-bit
    std::uint16_t carry = 0;   // running remainder, from one scanned line to the next
};

// The number d of blended lines before the next scanned line; advances the carry.
std::uint16_t nextBlendCount(BlendState& state, std::uint16_t scannedResolution);

// Writes d + 1 lines of lineBytes bytes each at group. lineBytes counts bytes, so a
// 16-bit line holds lineBytes / 2 samples. One kernel for one-byte samples and one for
// two-byte samples, each on every path (kernel_table.h).
using BlendKernel = void(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                         std::uint16_t lineBytes, std::uint16_t d);

}  // namespace quillon
