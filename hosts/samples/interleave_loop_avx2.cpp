// The colour interleave on AVX2: the SSSE3 loop on two 16-byte groups a step.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::avx2 {

namespace {

// Turns 32 bytes of each channel into 96. The byte shuffle cannot cross a 128-bit lane, so the low
// lanes work on the first 16 bytes and the high lanes on the next 16, as two separate groups.
QUILLON_HOSTS_AVX2 inline void interleaveBlocks(std::uint8_t* out, const std::uint8_t* red,
                                                const std::uint8_t* green, const std::uint8_t* blue,
                                                const InterleaveTables& t) {
    const __m256i r = _mm256_shuffle_epi8(load32(red), both(t.place[0].data()));
    const __m256i g = _mm256_shuffle_epi8(load32(green), both(t.place[1].data()));
    const __m256i b = _mm256_shuffle_epi8(load32(blue), both(t.place[2].data()));
    // Blends, not the SSSE3 loop's masks: two operations a block instead of four.
    const auto pick = [&](int block) QUILLON_HOSTS_AVX2 {
        // Green replaces red where the first mask's top bit is set, then blue replaces either by
        // the second.
        return _mm256_blendv_epi8(_mm256_blendv_epi8(r, g, both(t.select[2 * block].data())), b,
                                  both(t.select[2 * block + 1].data()));
    };
    // Each v holds one block of both groups, the first group's in its low lane. With the groups as
    // A and B, out needs A0 A1, A2 B0, B1 B2, which the three stores put together.
    const __m256i v0 = pick(0), v1 = pick(1), v2 = pick(2);
    store32(out, _mm256_permute2x128_si256(v0, v1, 0x20));
    store32(out + 32, _mm256_blend_epi32(v0, v2, 0x0F));
    store32(out + 64, _mm256_permute2x128_si256(v1, v2, 0x31));
}

}  // namespace

QUILLON_HOSTS_AVX2 void interleave8(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                    const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) interleaveBlocks(out + 3 * i, red + i, green + i, blue + i, kInterleave8);
    ssse3::interleave8(out + 3 * i, red + i, green + i, blue + i, n - i);
}

QUILLON_HOSTS_AVX2 void interleave16(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                     const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    // 16 samples are 32 bytes a channel. At most 15 are left over, so the SSSE3 loop takes one
    // step or none before its own plain tail.
    for (; i + 16 <= n; i += 16)
        interleaveBlocks(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, kInterleave16);
    ssse3::interleave16(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, n - i);
}

}  // namespace quillon::host::avx2
