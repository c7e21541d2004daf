/*
 * Packs grey lines to bits in portable code, building whole output bytes from eight pixels and
 * finishing the rest of the line separately. The vector builds also fall back on these functions
 * for short lines, and for dithering with long pattern rows.
 */
#include "kernels/binarize_support.h"
#include "kernels/kernel_paths.h"

namespace quillon::kernels::plain {

void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                const std::uint8_t* patternRow, std::uint16_t patternSize) {
    if (pixelCount <= 0) return;
    const auto count = static_cast<std::uint32_t>(pixelCount);
    const std::uint32_t n = patternSize;
    // Under eight pixels there is no whole byte to form, and a row of more than 240 entries would
    // overrun tiled.
    if (count < 8 || n > kLongestTiledRow) {
        ditherPixels(output, input, count, patternRow, n, 0);
        return;
    }
    // Eight pixels to a byte against the row laid out repeatedly: no column wrap per pixel.
    std::uint8_t tiled[kTiledRowBytes];
    // For n = 6 the length is 36, the first multiple of 6 not below 32.
    const std::uint32_t length = tileRow(tiled, patternRow, n);
    std::uint32_t column = 0;
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint8_t* t = tiled + column;
        const std::uint8_t* x = input + i;
        // Each pair gives two bits; the weights 2, 4 and 16 put the first pixel at 128.
        const std::uint32_t a = (t[0] > x[0]) * 2u + (t[1] > x[1]);
        const std::uint32_t b = (t[2] > x[2]) * 2u + (t[3] > x[3]);
        const std::uint32_t c = (t[4] > x[4]) * 2u + (t[5] > x[5]);
        const std::uint32_t e = (t[6] > x[6]) * 2u + (t[7] > x[7]);
        *output++ = static_cast<std::uint8_t>((a * 4 + b) * 16 + (c * 4 + e));
        column += 8;
        // One subtraction is enough, as length is at least 32: with length 36, column 32 steps to
        // 40 and becomes 4, still in phase with the row.
        if (column >= length) column -= length;
    }
    // The tail reads the untiled row, so the column is brought back below n.
    ditherPixels(output, input + i, count - i, patternRow, n, column % n);
}

void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                   const std::uint8_t* table) {
    if (pixelCount <= 0) return;
    const auto count = static_cast<std::uint32_t>(pixelCount);
    // One bit per grey value, so that eight pixels make a byte without shifting each.
    std::uint8_t bit[256];
    for (int v = 0; v < 256; ++v) bit[v] = table[v] < 128 ? 1 : 0;
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint8_t* x = input + i;
        const std::uint32_t a = bit[x[0]] * 2u + bit[x[1]];
        const std::uint32_t b = bit[x[2]] * 2u + bit[x[3]];
        const std::uint32_t c = bit[x[4]] * 2u + bit[x[5]];
        const std::uint32_t e = bit[x[6]] * 2u + bit[x[7]];
        *output++ = static_cast<std::uint8_t>((a * 4 + b) * 16 + (c * 4 + e));
    }
    if (i < count) {
        std::uint32_t last = 0;
        // Three left-over pixels 1, 0, 1 give 0xA0.
        for (std::uint32_t k = 0; i + k < count; ++k)
            last |= static_cast<std::uint32_t>(bit[input[i + k]]) << (7 - k);
        *output = static_cast<std::uint8_t>(last);
    }
}

}  // namespace quillon::kernels::plain
