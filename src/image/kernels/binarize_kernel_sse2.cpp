// Dithering 32 pixels at a time: the pattern row is laid out repeatedly in a small buffer so
// that the thresholds of any 16 pixels are one unaligned load, compared with saturating
// subtraction (t > x exactly when t - x does not saturate to 0), and the byte order within
// each half is reversed so that movemask yields the first pixel in the top bit.
#include "image/kernels/binarize_support.h"
#include "image/kernels/kernel_paths.h"

#if QUILLON_HAVE_SSE2_PATH
#include <emmintrin.h>

#include <cstring>

namespace quillon::kernels::sse2 {
namespace {

QUILLON_SSE2 inline __m128i reverseBytesInHalves(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

}  // namespace

QUILLON_SSE2 void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                             const std::uint8_t* patternRow, std::uint16_t patternSize) {
    const std::uint32_t n = patternSize;
    if (pixelCount < 32 || n > kLongestTiledRow) {
        plain::ditherPack(output, input, pixelCount, patternRow, patternSize);
        return;
    }
    const auto count = static_cast<std::uint32_t>(pixelCount);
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

void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                   const std::uint8_t* table) {
    plain::thresholdPack(output, input, pixelCount, table);
}

}  // namespace quillon::kernels::sse2
#endif
