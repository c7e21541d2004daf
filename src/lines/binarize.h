// Choosing and running the bi-level conversion of widened grey lines.
#pragma once

#include <cstdint>

namespace quillon {

void chooseBinarizer();

void ditherLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount);
void thresholdLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount);

}  // namespace quillon
