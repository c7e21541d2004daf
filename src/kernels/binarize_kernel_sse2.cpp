// Dithering 32 pixels at a time with the loop of dither_loop.h, the byte order within each
// half reversed with two word shuffles and two shifts.
#include "kernels/binarize_support.h"
#include "kernels/kernel_paths.h"

#if QUILLON_HAVE_SSE2_PATH
#include <emmintrin.h>

#include "kernels/dither_loop.h"

namespace quillon::kernels::sse2 {
namespace {

QUILLON_SSE2 inline __m128i reverseBytesInHalves(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// The loop's reversing step: a class rather than a lambda, whose conversion to a function
// pointer would be compiled without the target.
struct ReverseWithWordShuffles {
    QUILLON_SSE2 __m128i operator()(__m128i v) const { return reverseBytesInHalves(v); }
};

}  // namespace

QUILLON_SSE2 void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                             const std::uint8_t* patternRow, std::uint16_t patternSize) {
    const std::uint32_t n = patternSize;
    if (pixelCount < 32 || n > kLongestTiledRow) {
        plain::ditherPack(output, input, pixelCount, patternRow, patternSize);
        return;
    }
    vec::ditherTiled(output, input, static_cast<std::uint32_t>(pixelCount), patternRow, n,
                     ReverseWithWordShuffles{});
}

}  // namespace quillon::kernels::sse2
#endif
