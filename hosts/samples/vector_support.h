// What the vector paths share: the target attributes, the tables of the byte shuffles and the
// loads and stores of 16 and 32 bytes.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstdint>

// Target attributes keep the vector loops in a build without -msse2 (Windows); they run only
// after the processor said it has the instructions.
#define QUILLON_HOSTS_SSE2 __attribute__((target("sse2")))
#define QUILLON_HOSTS_SSSE3 __attribute__((target("sse2,ssse3")))
#define QUILLON_HOSTS_AVX2 __attribute__((target("sse2,ssse3,avx,avx2")))

namespace quillon::host {

// Doubling fills the word: after step s the sample stands 2^s times below its top copy, and
// shifts of 16 or more give zero, so this ORs exactly the copies the plain loop ORs. The
// mask is not needed: the left shift drops the bits above the sample.
inline constexpr int fillSteps(unsigned bits) { return bits >= 8 ? 1 : bits >= 4 ? 2 : bits >= 2 ? 3 : 4; }

alignas(16) inline constexpr std::uint8_t kSwapBytes[16] = {1, 0, 3,  2,  5,  4,  7,  6,
                                                            9, 8, 11, 10, 13, 12, 15, 14};

// Interleaving 16 bytes of each channel into 48 bytes of output. A channel's samples land on
// distinct positions modulo 16 (3 is odd), so one shuffle per channel puts every sample at
// its place within whichever 16-byte block holds it; each block then takes, byte by byte,
// the channel its position belongs to. sampleBytes is 1 (16 pixels) or 2 (8 pixels).
struct InterleaveTables {
    std::array<std::array<std::uint8_t, 16>, 3> place;   // [channel]: shuffle onto positions
    std::array<std::array<std::uint8_t, 16>, 6> select;  // [2 * block + (green, blue)]: 0xFF where taken
};

constexpr InterleaveTables makeInterleaveTables(unsigned sampleBytes) {
    InterleaveTables t{};
    for (unsigned at = 0; at < 48; ++at) {
        const unsigned channel = at / sampleBytes % 3;
        const unsigned source = at / (3 * sampleBytes) * sampleBytes + at % sampleBytes;
        t.place[channel][at % 16] = static_cast<std::uint8_t>(source);
        if (channel != 0) t.select[2 * (at / 16) + channel - 1][at % 16] = 0xFF;
    }
    return t;
}

alignas(16) inline constexpr InterleaveTables kInterleave8 = makeInterleaveTables(1);
alignas(16) inline constexpr InterleaveTables kInterleave16 = makeInterleaveTables(2);

QUILLON_HOSTS_SSSE3 inline __m128i load16(const std::uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// AVX2: the same loops on 32 bytes, each 128-bit lane one 16-byte group as above; the
// lanes' blocks are then put back in order (group A's three, then group B's).
QUILLON_HOSTS_AVX2 inline __m256i both(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

QUILLON_HOSTS_AVX2 inline __m256i load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QUILLON_HOSTS_AVX2 inline void store32(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

}  // namespace quillon::host
