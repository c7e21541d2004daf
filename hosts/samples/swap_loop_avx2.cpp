// The byte swap on AVX2: 32 samples a step; the rest on SSSE3.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::avx2 {

QUILLON_HOSTS_AVX2 void swap16(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    const __m256i order = both(kSwapBytes);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        store32(out + 2 * i, _mm256_shuffle_epi8(load32(in + 2 * i), order));
        store32(out + 2 * i + 32, _mm256_shuffle_epi8(load32(in + 2 * i + 32), order));
    }
    ssse3::swap16(out + 2 * i, in + 2 * i, n - i);
}

}  // namespace quillon::host::avx2
