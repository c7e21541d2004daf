#include "samples/sample_loops.h"

#include <array>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#define QUILLON_HOSTS_VECTOR_LOOPS 1
// Target attributes keep the vector loops in a build without -msse2 (Windows); they run only
// after the processor said it has the instructions.
#define TOOL_SSE2 __attribute__((target("sse2")))
#define TOOL_SSSE3 __attribute__((target("sse2,ssse3")))
#define TOOL_AVX2 __attribute__((target("sse2,ssse3,avx,avx2")))
#endif

namespace quillon::host {

namespace {

void interleave8Plain(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                      const std::uint8_t* blue, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[3 * i] = red[i];
        out[3 * i + 1] = green[i];
        out[3 * i + 2] = blue[i];
    }
}

void interleave16Plain(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                       const std::uint8_t* blue, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[6 * i] = red[2 * i];
        out[6 * i + 1] = red[2 * i + 1];
        out[6 * i + 2] = green[2 * i];
        out[6 * i + 3] = green[2 * i + 1];
        out[6 * i + 4] = blue[2 * i];
        out[6 * i + 5] = blue[2 * i + 1];
    }
}

// The sample's top bits repeated below it until all 16 are filled.
inline std::uint32_t scaleOne(std::uint32_t v, unsigned bits) {
    const std::uint32_t top = v << (16 - bits);
    std::uint32_t scaled = top;
    for (unsigned shift = bits; shift < 16; shift += bits) scaled |= top >> shift;
    return scaled;
}

void scale16Plain(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = scaleOne((in[2 * i] | in[2 * i + 1] << 8) & mask, bits);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void swap16Plain(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t low = in[2 * i];
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = low;
    }
}

void differencePlain(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] - b[i]);
}

void difference16Plain(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned v = (a[2 * i] | a[2 * i + 1] << 8) - (b[2 * i] | b[2 * i + 1] << 8);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

#if QUILLON_HOSTS_VECTOR_LOOPS

TOOL_SSE2 void difference16Sse2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_sub_epi16(x, y));
    }
    difference16Plain(out + 2 * i, a + 2 * i, b + 2 * i, n - i);
}

TOOL_SSE2 void differenceSse2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                              std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, y));
    }
    differencePlain(out + i, a + i, b + i, n - i);
}

// Doubling fills the word: after step s the sample stands 2^s times below its top copy, and
// shifts of 16 or more give zero, so this ORs exactly the copies the plain loop ORs. The
// mask is not needed: the left shift drops the bits above the sample.
constexpr int fillSteps(unsigned bits) { return bits >= 8 ? 1 : bits >= 4 ? 2 : bits >= 2 ? 3 : 4; }

template <int Steps>
TOOL_SSE2 void scale16Sse2Steps(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(16 - bits));
    __m128i down[Steps];
    for (int s = 0; s < Steps; ++s) down[s] = _mm_cvtsi32_si128(static_cast<int>(bits << s));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_sll_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)), up);
        __m128i b = _mm_sll_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)), up);
        for (int s = 0; s < Steps; ++s) {
            a = _mm_or_si128(a, _mm_srl_epi16(a, down[s]));
            b = _mm_or_si128(b, _mm_srl_epi16(b, down[s]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), b);
    }
    scale16Plain(out + 2 * i, in + 2 * i, n - i, bits);
}

TOOL_SSE2 void scale16Sse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    switch (fillSteps(bits)) {
        case 1:
            return scale16Sse2Steps<1>(out, in, n, bits);
        case 2:
            return scale16Sse2Steps<2>(out, in, n, bits);
        case 3:
            return scale16Sse2Steps<3>(out, in, n, bits);
        default:
            return scale16Sse2Steps<4>(out, in, n, bits);
    }
}

TOOL_SSE2 void swap16Sse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                         _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8)));
    }
    swap16Plain(out + 2 * i, in + 2 * i, n - i);
}

alignas(16) constexpr std::uint8_t kSwapBytes[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};

TOOL_SSSE3 void swap16Ssse3(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kSwapBytes));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + 2 * i + 16 * k),
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16 * k)),
                                 order));
    swap16Plain(out + 2 * i, in + 2 * i, n - i);
}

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

alignas(16) constexpr InterleaveTables kInterleave8 = makeInterleaveTables(1);
alignas(16) constexpr InterleaveTables kInterleave16 = makeInterleaveTables(2);

TOOL_SSSE3 inline __m128i load16(const std::uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

TOOL_SSSE3 inline void interleaveBlock(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                       const std::uint8_t* blue, const InterleaveTables& t) {
    const __m128i r =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(red)), load16(t.place[0].data()));
    const __m128i g =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(green)), load16(t.place[1].data()));
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue)), load16(t.place[2].data()));
    const __m128i rg = _mm_xor_si128(r, g), rb = _mm_xor_si128(r, b);
    // Written out block by block: a loop here is left rolled, its blocks go through the stack.
    const auto pick = [&](int block) TOOL_SSSE3 {
        return _mm_xor_si128(_mm_xor_si128(r, _mm_and_si128(rg, load16(t.select[2 * block].data()))),
                             _mm_and_si128(rb, load16(t.select[2 * block + 1].data())));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pick(0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), pick(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), pick(2));
}

TOOL_SSSE3 void interleave8Ssse3(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                 const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) interleaveBlock(out + 3 * i, red + i, green + i, blue + i, kInterleave8);
    interleave8Plain(out + 3 * i, red + i, green + i, blue + i, n - i);
}

TOOL_SSSE3 void interleave16Ssse3(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                  const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        interleaveBlock(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, kInterleave16);
    interleave16Plain(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, n - i);
}

// AVX2: the same loops on 32 bytes, each 128-bit lane one 16-byte group as above; the
// lanes' blocks are then put back in order (group A's three, then group B's).
TOOL_AVX2 inline __m256i both(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

TOOL_AVX2 inline __m256i load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TOOL_AVX2 inline void store32(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

TOOL_AVX2 inline void interleaveBlocks(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                       const std::uint8_t* blue, const InterleaveTables& t) {
    const __m256i r = _mm256_shuffle_epi8(load32(red), both(t.place[0].data()));
    const __m256i g = _mm256_shuffle_epi8(load32(green), both(t.place[1].data()));
    const __m256i b = _mm256_shuffle_epi8(load32(blue), both(t.place[2].data()));
    // Blends, not the SSSE3 loop's masks: two operations a block instead of four.
    const auto pick = [&](int block) TOOL_AVX2 {
        return _mm256_blendv_epi8(_mm256_blendv_epi8(r, g, both(t.select[2 * block].data())), b,
                                  both(t.select[2 * block + 1].data()));
    };
    const __m256i v0 = pick(0), v1 = pick(1), v2 = pick(2);
    store32(out, _mm256_permute2x128_si256(v0, v1, 0x20));
    store32(out + 32, _mm256_blend_epi32(v0, v2, 0x0F));
    store32(out + 64, _mm256_permute2x128_si256(v1, v2, 0x31));
}

TOOL_AVX2 void interleave8Avx2(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                               const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) interleaveBlocks(out + 3 * i, red + i, green + i, blue + i, kInterleave8);
    interleave8Ssse3(out + 3 * i, red + i, green + i, blue + i, n - i);
}

TOOL_AVX2 void interleave16Avx2(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        interleaveBlocks(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, kInterleave16);
    interleave16Ssse3(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, n - i);
}

template <int Steps>
TOOL_AVX2 void scale16Avx2Steps(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(16 - bits));
    __m128i down[Steps];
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
    scale16Sse2Steps<Steps>(out + 2 * i, in + 2 * i, n - i, bits);
}

TOOL_AVX2 void scale16Avx2(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    switch (fillSteps(bits)) {
        case 1:
            return scale16Avx2Steps<1>(out, in, n, bits);
        case 2:
            return scale16Avx2Steps<2>(out, in, n, bits);
        case 3:
            return scale16Avx2Steps<3>(out, in, n, bits);
        default:
            return scale16Avx2Steps<4>(out, in, n, bits);
    }
}

TOOL_AVX2 void swap16Avx2(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    const __m256i order = both(kSwapBytes);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        store32(out + 2 * i, _mm256_shuffle_epi8(load32(in + 2 * i), order));
        store32(out + 2 * i + 32, _mm256_shuffle_epi8(load32(in + 2 * i + 32), order));
    }
    swap16Ssse3(out + 2 * i, in + 2 * i, n - i);
}

const SampleLoops kSse2 = {"sse2",     interleave8Plain, interleave16Plain, scale16Sse2,
                           swap16Sse2, differenceSse2,   difference16Sse2};
const SampleLoops kSsse3 = {"ssse3",     interleave8Ssse3, interleave16Ssse3, scale16Sse2,
                            swap16Ssse3, differenceSse2,   difference16Sse2};
const SampleLoops kAvx2 = {"avx2",     interleave8Avx2, interleave16Avx2, scale16Avx2,
                           swap16Avx2, differenceSse2,  difference16Sse2};

#endif

const SampleLoops kPlain = {"plain",     interleave8Plain, interleave16Plain, scale16Plain,
                            swap16Plain, differencePlain,  difference16Plain};

const SampleLoops& detect() {
#if QUILLON_HOSTS_VECTOR_LOOPS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kAvx2;
    if (__builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3")) return kSsse3;
    if (__builtin_cpu_supports("sse2")) return kSse2;
#endif
    return kPlain;
}

}  // namespace

const SampleLoops& sampleLoops() {
    static const SampleLoops& chosen = detect();
    return chosen;
}

const SampleLoops& plainSampleLoops() { return kPlain; }

const SampleLoops* sse2SampleLoops() {
#if QUILLON_HOSTS_VECTOR_LOOPS
    if (&sampleLoops() != &kPlain) return &kSse2;
#endif
    return nullptr;
}

const SampleLoops* ssse3SampleLoops() {
#if QUILLON_HOSTS_VECTOR_LOOPS
    if (&sampleLoops() == &kSsse3 || &sampleLoops() == &kAvx2) return &kSsse3;
#endif
    return nullptr;
}

const SampleLoops* avx2SampleLoops() {
#if QUILLON_HOSTS_VECTOR_LOOPS
    if (&sampleLoops() == &kAvx2) return &kAvx2;
#endif
    return nullptr;
}

}  // namespace quillon::host
