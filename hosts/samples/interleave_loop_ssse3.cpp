// The colour interleave on SSSE3: 16 bytes of each channel into 48 a step.
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::ssse3 {

namespace {

// One shuffle a channel serves all three blocks, since no two of its 16 bytes want the same place
// within a block. Red byte 6, for one, goes to byte 18 of out: place 2 of the second block, and no
// other red byte goes to place 2 of any block.
QUILLON_HOSTS_SSSE3 inline void interleaveBlock(std::uint8_t* out, const std::uint8_t* red,
                                                const std::uint8_t* green, const std::uint8_t* blue,
                                                const InterleaveTables& t) {
    const __m128i r =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(red)), load16(t.place[0].data()));
    const __m128i g =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(green)), load16(t.place[1].data()));
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue)), load16(t.place[2].data()));
    // r ^ (r ^ g) is g, so a mask byte of all ones turns red into green or blue, and zeros leave
    // red. The two masks of a block must not overlap: where both were set, the result would be r ^
    // g ^ b.
    const __m128i rg = _mm_xor_si128(r, g), rb = _mm_xor_si128(r, b);
    // Written out block by block: a loop here is left rolled, its blocks go through the stack.
    const auto pick = [&](int block) QUILLON_HOSTS_SSSE3 {
        return _mm_xor_si128(_mm_xor_si128(r, _mm_and_si128(rg, load16(t.select[2 * block].data()))),
                             _mm_and_si128(rb, load16(t.select[2 * block + 1].data())));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pick(0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), pick(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), pick(2));
}

}  // namespace

QUILLON_HOSTS_SSSE3 void interleave8(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                     const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    // At n = 37 two steps take 32 pixels and the plain loop the last 5.
    for (; i + 16 <= n; i += 16) interleaveBlock(out + 3 * i, red + i, green + i, blue + i, kInterleave8);
    plain::interleave8(out + 3 * i, red + i, green + i, blue + i, n - i);
}

QUILLON_HOSTS_SSSE3 void interleave16(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                      const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    // Here 8 samples fill the 16 bytes, and only the table differs from the 8-bit loop.
    for (; i + 8 <= n; i += 8)
        interleaveBlock(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, kInterleave16);
    plain::interleave16(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, n - i);
}

}  // namespace quillon::host::ssse3
