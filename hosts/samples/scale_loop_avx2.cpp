// Scaling to 16 bits on AVX2: 32 samples a step; the rest on SSE2.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::avx2 {

namespace {

// Steps is a template argument so that the inner loop has a constant count. Each register holds 16
// samples, and a and b together make the 32 of a step.
template <int Steps>
QUILLON_HOSTS_AVX2 void scaleSteps(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(16 - bits));
    __m128i down[Steps];
    // The distances double: 5 bits take two steps, shifting by 5 and then 10, which leaves copies
    // 0, 5, 10 and 15 bits below the top.
    for (int s = 0; s < Steps; ++s) down[s] = _mm_cvtsi32_si128(static_cast<int>(bits << s));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_sll_epi16(load32(in + 2 * i), up);
        __m256i b = _mm256_sll_epi16(load32(in + 2 * i + 32), up);
        for (int s = 0; s < Steps; ++s) {
            a = _mm256_or_si256(a, _mm256_srl_epi16(a, down[s]));
            b = _mm256_or_si256(b, _mm256_srl_epi16(b, down[s]));
        }
        store32(out + 2 * i, a);
        store32(out + 2 * i + 32, b);
    }
    // At most 31 samples are left, and the SSE2 loop passes its own remainder on to the plain one.
    sse2::scale16(out + 2 * i, in + 2 * i, n - i, bits);
}

}  // namespace

QUILLON_HOSTS_AVX2 void scale16(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    // The run-time width picks the instantiation here, once per row rather than once per sample.
    switch (fillSteps(bits)) {
        case 1:
            return scaleSteps<1>(out, in, n, bits);
        case 2:
            return scaleSteps<2>(out, in, n, bits);
        case 3:
            return scaleSteps<3>(out, in, n, bits);
        default:
            return scaleSteps<4>(out, in, n, bits);
    }
}

}  // namespace quillon::host::avx2
