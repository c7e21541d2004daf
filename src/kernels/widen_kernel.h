// Horizontal linear widening of one line.
// Contract: unsigned samples (u8, or u16 stored low byte first); each inserted sample is
// (p*(q+1-k) + c*k) / (q+1), truncated; the carry runs on across calls in WidenState.
#pragma once

#include <cstdint>

namespace quillon {

struct WidenState {
    std::uint16_t base = 0;    // resolution the scanned line is taken to be at
    std::uint16_t excess = 0;  // requested resolution - base, 16-bit
    std::uint16_t carry = 0;   // running remainder, from sample to sample and line to line
};

// Widens inputSamples samples; stores at most outputSamples samples at output. One kernel
// for one-byte samples and one for two-byte samples, each on every path (kernel_table.h).
using WidenKernel = void(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                         std::uint16_t outputSamples, WidenState& state);

}  // namespace quillon
