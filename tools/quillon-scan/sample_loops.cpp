/*
 * Converts rows of samples: three colour planes interleaved, samples widened to 16 bits, byte
 * order swapped, one row subtracted from another. Each operation has a plain loop, and on x86 also
 * a vector loop that works in 16-byte registers and hands the leftover samples to the plain one,
 * so both give the same bytes. Constant tables group the loops into sets. The first sampleLoops()
 * call asks the processor which set it can run and keeps that answer; the SSE2 and SSSE3 accessors
 * derive theirs from the same choice, returning null for a set that cannot run.
 */
#include "sample_loops.h"

#include <array>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>
// Stays undefined on other architectures, where #if reads it as 0 and only the plain loops are
// compiled.
#define QUILLON_TOOL_VECTOR_LOOPS 1
// Target attributes keep the vector loops in a build without -msse2 (Windows); they run only
// after the processor said it has the instructions.
#define TOOL_SSE2 __attribute__((target("sse2")))
#define TOOL_SSSE3 __attribute__((target("sse2,ssse3")))
#endif

namespace quillon::tool {

namespace {

void interleave8Plain(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                      const std::uint8_t* blue, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[3 * i] = red[i];
        out[3 * i + 1] = green[i];
        out[3 * i + 2] = blue[i];
    }
}

// n counts pixels, so each plane supplies 2n bytes and out receives 6n. Bytes keep their order
// within a sample.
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
    // With bits = 10, 0x3FF gives top = 0xFFC0, and top >> 10 = 0x3F fills the rest: 0xFFFF. With
    // bits = 4, 0xA becomes 0xAAAA after three passes. Full scale thus maps to full scale, which a
    // bare shift would miss.
    for (unsigned shift = bits; shift < 16; shift += bits) scaled |= top >> shift;
    return scaled;
}

// Samples are read and written low byte first on any host, and bits above the sample's width are
// masked off. bits must be 1 to 16: with 0 the shift loop in scaleOne would never advance.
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
        // Saved before the first write, so out may be the same buffer as in.
        const std::uint8_t low = in[2 * i];
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = low;
    }
}

void differencePlain(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // Wraps modulo 256, as PNG's "up" filter requires: 3 - 5 is stored as 254.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] - b[i]);
}

void difference16Plain(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // A negative difference wraps modulo 65536: 1 - 2 gives 0xFFFF, stored as FF FF. n counts
        // samples here, not bytes.
        const unsigned v = (a[2 * i] | a[2 * i + 1] << 8) - (b[2 * i] | b[2 * i + 1] << 8);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

#if QUILLON_TOOL_VECTOR_LOOPS

TOOL_SSE2 void difference16Sse2(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                std::size_t n) {
    std::size_t i = 0;
    // Each pass needs eight whole samples, so nothing past the row is read or written. With n =
    // 20, two passes handle 16 samples and the plain loop the last 4. Unaligned loads and stores
    // let rows start at any address.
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

TOOL_SSE2 void scale16Sse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const __m128i mask = _mm_set1_epi16(static_cast<short>((1u << bits) - 1));
    // The shift count sits in a register because bits is known only at run time.
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(16 - bits));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)), mask);
        const __m128i top = _mm_sll_epi16(v, up);
        __m128i scaled = top;
        for (unsigned shift = bits; shift < 16; shift += bits)
            scaled = _mm_or_si128(scaled, _mm_srl_epi16(top, _mm_cvtsi32_si128(static_cast<int>(shift))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), scaled);
    }
    scale16Plain(out + 2 * i, in + 2 * i, n - i, bits);
}

TOOL_SSE2 void swap16Sse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        // In each 16-bit lane 0x1234 gives 0x3400 and 0x0012, joined to 0x3412.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    swap16Plain(out + 2 * i, in + 2 * i, n - i);
}

// Byte shuffles that spread one channel's 16 bytes over the 48 bytes of interleaved output;
// sampleBytes is 1 (16 pixels) or 2 (8 pixels). 0x80 leaves a byte for another channel.
using ShuffleSet = std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3>;  // [channel][block]

constexpr ShuffleSet makeShuffles(unsigned sampleBytes) {
    ShuffleSet set{};
    for (unsigned channel = 0; channel < 3; ++channel)
        for (unsigned block = 0; block < 3; ++block)
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned at = 16 * block + k;
                // For 16-bit samples, output byte 16 (block 1, k = 0) belongs to pixel 16 / 6 = 2,
                // and the remainder 4 / 2 selects channel 2, blue. The blue mask therefore takes
                // source byte 2 * 2 + 0 = 4, while red and green hold 0x80 there.
                const unsigned pixel = at / (3 * sampleBytes);
                const unsigned c = at % (3 * sampleBytes) / sampleBytes;
                set[channel][block][k] =
                    c == channel ? static_cast<std::uint8_t>(pixel * sampleBytes + at % sampleBytes) : 0x80;
            }
    return set;
}

// The aligned mask loads in interleaveBlock need this alignment; each mask is 16 bytes, so all
// nine in a set stay aligned.
alignas(16) constexpr ShuffleSet kShuffles8 = makeShuffles(1);
alignas(16) constexpr ShuffleSet kShuffles16 = makeShuffles(2);

// Reads 16 bytes from each plane and writes 48. The shuffle zeroes a byte whose mask entry is
// 0x80, and just one channel claims each output byte, so OR merges the three without mixing them.
TOOL_SSSE3 inline void interleaveBlock(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                       const std::uint8_t* blue, const ShuffleSet& shuffles) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue));
    for (int block = 0; block < 3; ++block) {
        // No lambda here: it would not carry the function's target.
        const __m128i* masks[3] = {reinterpret_cast<const __m128i*>(shuffles[0][block].data()),
                                   reinterpret_cast<const __m128i*>(shuffles[1][block].data()),
                                   reinterpret_cast<const __m128i*>(shuffles[2][block].data())};
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, _mm_load_si128(masks[0])),
                                                    _mm_shuffle_epi8(g, _mm_load_si128(masks[1]))),
                                       _mm_shuffle_epi8(b, _mm_load_si128(masks[2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), v);
    }
}

TOOL_SSSE3 void interleave8Ssse3(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                 const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) interleaveBlock(out + 3 * i, red + i, green + i, blue + i, kShuffles8);
    interleave8Plain(out + 3 * i, red + i, green + i, blue + i, n - i);
}

TOOL_SSSE3 void interleave16Ssse3(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                                  const std::uint8_t* blue, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        interleaveBlock(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, kShuffles16);
    interleave16Plain(out + 6 * i, red + 2 * i, green + 2 * i, blue + 2 * i, n - i);
}

// Interleaving stays plain here because the byte shuffle it relies on arrived with SSSE3. Entries
// are positional and must follow the field order of SampleLoops.
const SampleLoops kSse2 = {"sse2",     interleave8Plain, interleave16Plain, scale16Sse2,
                           swap16Sse2, differenceSse2,   difference16Sse2};
const SampleLoops kSsse3 = {"ssse3",    interleave8Ssse3, interleave16Ssse3, scale16Sse2,
                            swap16Sse2, differenceSse2,   difference16Sse2};

#endif

const SampleLoops kPlain = {"plain",     interleave8Plain, interleave16Plain, scale16Plain,
                            swap16Plain, differencePlain,  difference16Plain};

const SampleLoops& detect() {
#if QUILLON_TOOL_VECTOR_LOOPS
    __builtin_cpu_init();
    // Both are tested because the kSsse3 table also uses the SSE2 loops.
    if (__builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3")) return kSsse3;
    if (__builtin_cpu_supports("sse2")) return kSse2;
#endif
    return kPlain;
}

}  // namespace

const SampleLoops& sampleLoops() {
    // Initialised once, even with several threads calling, so a caller can ask for the table on
    // every row without repeating the detection.
    static const SampleLoops& chosen = detect();
    return chosen;
}

const SampleLoops& plainSampleLoops() { return kPlain; }

const SampleLoops* sse2SampleLoops() {
#if QUILLON_TOOL_VECTOR_LOOPS
    // Any choice other than kPlain implies SSE2, so this set is also offered when the SSSE3 one
    // was chosen.
    if (&sampleLoops() != &kPlain) return &kSse2;
#endif
    return nullptr;
}

const SampleLoops* ssse3SampleLoops() {
#if QUILLON_TOOL_VECTOR_LOOPS
    if (&sampleLoops() == &kSsse3) return &kSsse3;
#endif
    return nullptr;
}

}  // namespace quillon::tool
