// The plain dithering loop, shared by both builds for line ends and long pattern rows.
#pragma once

#include <cstdint>

namespace quillon::kernels {

// Pixels from a whole byte of output on, the first at pattern column `column` (< n).
inline void ditherPixels(std::uint8_t* output, const std::uint8_t* input, std::uint32_t count,
                         const std::uint8_t* row, std::uint32_t n, std::uint32_t column) {
    std::uint32_t i = 0;
    while (i < count) {
        const std::uint32_t inByte = count - i < 8 ? count - i : 8;
        std::uint32_t byte = 0;
        for (std::uint32_t k = 0; k < inByte; ++k, ++i) {
            byte = byte * 2 + (row[column] > input[i] ? 1u : 0u);
            if (++column == n) column = 0;
        }
        *output++ = static_cast<std::uint8_t>(byte << (8 - inByte));
    }
}

}  // namespace quillon::kernels
