// Scaling to 16 bits on SSE2: 16 samples a step, the copies ORed in by doubling.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::sse2 {

namespace {

template <int Steps>
QUILLON_HOSTS_SSE2 void scaleSteps(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    // The count sits in a register because the width is known only at run time. With 12 bits,
    // 0xABC moves up by 4 to 0xABC0, and one step ORs in 0x000A to give 0xABCA.
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(16 - bits));
    __m128i down[Steps];
    for (int s = 0; s < Steps; ++s) down[s] = _mm_cvtsi32_si128(static_cast<int>(bits << s));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_sll_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)), up);
        __m128i b = _mm_sll_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)), up);
        for (int s = 0; s < Steps; ++s) {
            // Each step shifts the result so far, not the first copy: a 1-bit sample of 1 grows
            // from 0x8000 through 0xC000, 0xF000 and 0xFF00 to 0xFFFF.
            a = _mm_or_si128(a, _mm_srl_epi16(a, down[s]));
            b = _mm_or_si128(b, _mm_srl_epi16(b, down[s]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), b);
    }
    // The plain loop takes the last 0 to 15 samples, so no load or store reaches past the row.
    plain::scale16(out + 2 * i, in + 2 * i, n - i, bits);
}

}  // namespace

QUILLON_HOSTS_SSE2 void scale16(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    switch (fillSteps(bits)) {
        case 1:
            return scaleSteps<1>(out, in, n, bits);
        case 2:
            return scaleSteps<2>(out, in, n, bits);
        case 3:
            return scaleSteps<3>(out, in, n, bits);
        // Only a width of 1 needs four steps.
        default:
            return scaleSteps<4>(out, in, n, bits);
    }
}

}  // namespace quillon::host::sse2
