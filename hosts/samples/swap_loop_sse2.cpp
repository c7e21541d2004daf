// The byte swap on SSE2: two shifts and an OR per 8 samples.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::sse2 {

// SSE2 has no byte shuffle, so each word is shifted both ways: 0x1234 gives 0x3400 and 0x0012,
// ORed to 0x3412. The right shift must be the logical one, or a set top bit would smear into the
// high byte.
QUILLON_HOSTS_SSE2 void swap16(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                         _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8)));
    }
    plain::swap16(out + 2 * i, in + 2 * i, n - i);
}

}  // namespace quillon::host::sse2
