// The 32-pixel dithering loop of the vector paths, written once. Include after
// <emmintrin.h>, inside a QUILLON_HAVE_SSE2_PATH block.
//
// The pattern row is laid out repeatedly in a small buffer so that the thresholds of any 16
// pixels are one unaligned load, compared with saturating subtraction (t > x exactly when
// t - x does not saturate to 0), and the byte order within each half is reversed so that
// movemask yields the first pixel in the top bit.
//
// Each path calls the loop from its own target-attributed function and passes its way of
// reversing the bytes. The loop is always inlined there, so it is compiled for that path's
// instruction set; the reversing step must not be always_inline itself, or the loop's own
// SSE2 body would have to take in an SSSE3 step.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/binarize_support.h"
#include "kernels/kernel_paths.h"

namespace quillon::kernels::vec {

// Pixels from a whole byte of output on; n <= kLongestTiledRow.
template <typename ReverseBytesInHalves>
QUILLON_SSE2 __attribute__((always_inline)) inline void ditherTiled(
    std::uint8_t* output, const std::uint8_t* input, std::uint32_t count, const std::uint8_t* patternRow,
    std::uint32_t n, ReverseBytesInHalves reverseBytesInHalves) {
    alignas(16) std::uint8_t tiled[kTiledRowBytes];
    const std::uint32_t length = tileRow(tiled, patternRow, n);
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t column = 0;
    std::uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i + 16));
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tiled + column));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tiled + column + 16));
        // 0xFF where t <= x, that is where the pixel is 0.
        const __m128i clear0 = reverseBytesInHalves(_mm_cmpeq_epi8(_mm_subs_epu8(t0, x0), zero));
        const __m128i clear1 = reverseBytesInHalves(_mm_cmpeq_epi8(_mm_subs_epu8(t1, x1), zero));
        const std::uint32_t bits = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(clear0)) |
                                     static_cast<std::uint32_t>(_mm_movemask_epi8(clear1)) << 16);
        std::memcpy(output + i / 8, &bits, 4);
        column += 32;
        if (column >= length) column -= length;
    }
    ditherPixels(output + i / 8, input + i, count - i, patternRow, n, column % n);
}

}  // namespace quillon::kernels::vec
