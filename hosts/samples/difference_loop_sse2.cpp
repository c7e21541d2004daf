// The differences on SSE2: 16 bytes or 8 words a step.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::sse2 {

QUILLON_HOSTS_SSE2 void difference16(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                     std::size_t n) {
    std::size_t i = 0;
    // i counts 16-bit samples, so byte offsets are 2 * i. With n = 19, two steps take samples 0 to
    // 15 and the plain loop the last 3.
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
        // Each lane wraps modulo 65536 with no borrow into its neighbour, and holds its low byte
        // first, as plain::difference16 reads it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_sub_epi16(x, y));
    }
    plain::difference16(out + 2 * i, a + 2 * i, b + 2 * i, n - i);
}

QUILLON_HOSTS_SSE2 void difference(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                   std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Bytes wrap modulo 256, as the plain loop's cast does: 3 - 5 gives 254.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, y));
    }
    plain::difference(out + i, a + i, b + i, n - i);
}

}  // namespace quillon::host::sse2
