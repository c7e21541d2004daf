// Parts of the bi-level kernels shared by their builds: the plain dithering loop (line ends
// and long custom rows) and the row laid out for loads of 32 thresholds at a time.
#pragma once

#include <cstdint>
#include <cstring>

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

// Longest pattern row the vector loops lay out; a longer custom row takes the plain loop.
inline constexpr std::uint32_t kLongestTiledRow = 240;
inline constexpr std::uint32_t kTiledRowBytes = kLongestTiledRow + 32;

// tiled[j] = row[j mod n] for j < length + 32, length being the smallest multiple of n not
// below 32: the 32 thresholds from any position below length are in it. Returns length.
inline std::uint32_t tileRow(std::uint8_t* tiled, const std::uint8_t* row, std::uint32_t n) {
    std::uint32_t length = n;
    while (length < 32) length += n;
    std::memcpy(tiled, row, n);
    for (std::uint32_t j = n; j < length + 32; ++j) tiled[j] = tiled[j - n];
    return length;
}

// The threshold rule, one pixel at a time, for line ends.
inline void thresholdPixels(std::uint8_t* output, const std::uint8_t* input, std::uint32_t count,
                            const std::uint8_t* table) {
    std::uint32_t i = 0;
    while (i < count) {
        const std::uint32_t inByte = count - i < 8 ? count - i : 8;
        std::uint32_t byte = 0;
        for (std::uint32_t k = 0; k < inByte; ++k, ++i) byte = byte * 2 + (table[input[i]] < 128 ? 1u : 0u);
        *output++ = static_cast<std::uint8_t>(byte << (8 - inByte));
    }
}

}  // namespace quillon::kernels
