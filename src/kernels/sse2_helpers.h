// The SSE2 building blocks shared by the vector kernels. Include after <emmintrin.h>, inside
// a QUILLON_HAVE_SSE2_PATH block; SSSE3 functions may call them too.
#pragma once

#include <cstdint>

#include "kernels/kernel_paths.h"

namespace quillon::kernels::vec {

QUILLON_SSE2 inline __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

QUILLON_SSE2 inline void store(std::uint8_t* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// floor((a + b) / 2) per lane: the rounding-up average less the odd bit.
QUILLON_SSE2 inline __m128i floorAverage8(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

QUILLON_SSE2 inline __m128i floorAverage16(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi16(1));
    return _mm_sub_epi16(_mm_avg_epu16(a, b), odd);
}

}  // namespace quillon::kernels::vec
