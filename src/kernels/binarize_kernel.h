// Grey to one bit per pixel, packed eight to a byte, first pixel in the most significant bit.
// Contract: a pixel is 1 when its threshold is greater than the grey value (dither), or when
// table[grey] is below 128 (threshold); a partial last byte is filled from the top, rest 0.
#pragma once

#include <cstdint>

namespace quillon {

// patternRow points at the n entries of the pattern row for this line; the column starts at 0.
using DitherKernel = void(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                          const std::uint8_t* patternRow, std::uint16_t patternSize);

using ThresholdKernel = void(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                             const std::uint8_t* table);

}  // namespace quillon
