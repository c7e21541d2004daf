// The bi-level kernels on SSSE3.
//
// Threshold: the 256 answers of the table are 256 bits; a grey value's low four bits pick a
// byte of them with one shuffle and its high four bits pick the bit in that byte.
//
// Dithering: the loop of dither_loop.h, the byte order reversed with one shuffle.
#include "kernels/binarize_support.h"
#include "kernels/kernel_paths.h"

#if QUILLON_HAVE_SSE2_PATH
#include <tmmintrin.h>

#include "kernels/dither_loop.h"

namespace quillon::kernels::ssse3 {
namespace {

QUILLON_SSSE3 inline __m128i reverseBytesInHalves(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
}

// The loop's reversing step: a class rather than a lambda, whose conversion to a function
// pointer would be compiled without the target.
struct ReverseWithByteShuffle {
    QUILLON_SSSE3 __m128i operator()(__m128i v) const { return reverseBytesInHalves(v); }
};

}  // namespace

QUILLON_SSSE3 void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                              const std::uint8_t* patternRow, std::uint16_t patternSize) {
    const std::uint32_t n = patternSize;
    if (pixelCount < 32 || n > kLongestTiledRow) {
        sse2::ditherPack(output, input, pixelCount, patternRow, patternSize);
        return;
    }
    vec::ditherTiled(output, input, static_cast<std::uint32_t>(pixelCount), patternRow, n,
                     ReverseWithByteShuffle{});
}

QUILLON_SSSE3 void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                                 const std::uint8_t* table) {
    if (pixelCount < 16) {
        plain::thresholdPack(output, input, pixelCount, table);
        return;
    }
    const auto count = static_cast<std::uint32_t>(pixelCount);
    // low[l] bit h: the pixel is 1 for grey h * 16 + l (h 0..7); high[l] likewise for h 8..15.
    // Table bytes below 128 are those with the sign bit clear.
    __m128i lowBits = _mm_setzero_si128();
    __m128i highBits = _mm_setzero_si128();
    for (int h = 0; h < 16; ++h) {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h));
        const __m128i one = _mm_andnot_si128(_mm_cmplt_epi8(entries, _mm_setzero_si128()),
                                             _mm_set1_epi8(static_cast<char>(1 << (h & 7))));
        (h < 8 ? lowBits : highBits) = _mm_or_si128(h < 8 ? lowBits : highBits, one);
    }
    const __m128i bitOfRow = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i seven = _mm_set1_epi8(7);
    std::uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
        const __m128i l = _mm_and_si128(x, nibble);
        const __m128i h = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        const __m128i upper = _mm_cmpgt_epi8(h, seven);
        const __m128i row = _mm_or_si128(_mm_and_si128(upper, _mm_shuffle_epi8(highBits, l)),
                                         _mm_andnot_si128(upper, _mm_shuffle_epi8(lowBits, l)));
        const __m128i bit = _mm_shuffle_epi8(bitOfRow, h);
        const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(row, bit), bit);
        const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(reverseBytesInHalves(set)));
        std::memcpy(output + i / 8, &bits, 2);
    }
    thresholdPixels(output + i / 8, input + i, count - i, table);
}

}  // namespace quillon::kernels::ssse3
#endif
