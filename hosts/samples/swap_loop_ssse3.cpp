// The byte swap on SSSE3: one byte shuffle per 8 samples.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::ssse3 {

QUILLON_HOSTS_SSSE3 void swap16(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    // The aligned load relies on kSwapBytes being declared alignas(16); the samples themselves may
    // lie anywhere.
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kSwapBytes));
    std::size_t i = 0;
    // Four registers of 8 samples make a step, so up to 31 samples fall to the plain loop.
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + 2 * i + 16 * k),
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16 * k)),
                                 order));
    plain::swap16(out + 2 * i, in + 2 * i, n - i);
}

}  // namespace quillon::host::ssse3
