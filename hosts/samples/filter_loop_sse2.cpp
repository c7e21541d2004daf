// Sixteen bytes at a time: every filter's bytes are worked out from the row, the row above and
// the two shifted back by a pixel (filtering, unlike its undoing, needs no byte before it
// filtered), their absolute values summed with psadbw; then the chosen filter's bytes are
// stored. Paeth compares its distances in 16-bit lanes.
#include "samples/filter_support.h"
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::sse2 {
namespace {

struct Around {
    __m128i x, a, b, c;  // the bytes, the ones a pixel back, above, above a pixel back
};

QUILLON_HOSTS_SSE2 inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QUILLON_HOSTS_SSE2 inline Around around(const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                                        std::size_t pixelBytes) {
    return {load(row + i), load(row + i - pixelBytes), load(above + i), load(above + i - pixelBytes)};
}

QUILLON_HOSTS_SSE2 inline __m128i average(__m128i a, __m128i b) {
    // pavgb rounds up; the filter rounds down.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

QUILLON_HOSTS_SSE2 inline __m128i abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

QUILLON_HOSTS_SSE2 inline __m128i paeth(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i nearA[2], nearB[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i a16 = half == 0 ? _mm_unpacklo_epi8(a, zero) : _mm_unpackhi_epi8(a, zero);
        const __m128i b16 = half == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
        const __m128i c16 = half == 0 ? _mm_unpacklo_epi8(c, zero) : _mm_unpackhi_epi8(c, zero);
        const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        // a where pa <= pb and pa <= pc; else b where pb <= pc; else c (as all-ones masks).
        nearA[half] = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                       _mm_set1_epi16(-1));
        nearB[half] = _mm_cmpgt_epi16(pb, pc);
    }
    const __m128i takeA = _mm_packs_epi16(nearA[0], nearA[1]);
    const __m128i takeC = _mm_packs_epi16(nearB[0], nearB[1]);  // where not a: c, else b
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
    return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
}

template <unsigned Filter>
QUILLON_HOSTS_SSE2 inline __m128i filtered(const Around& v) {
    if constexpr (Filter == 0) return v.x;
    if constexpr (Filter == 1) return _mm_sub_epi8(v.x, v.a);
    if constexpr (Filter == 2) return _mm_sub_epi8(v.x, v.b);
    if constexpr (Filter == 3) return _mm_sub_epi8(v.x, average(v.a, v.b));
    if constexpr (Filter == 4) return _mm_sub_epi8(v.x, paeth(v.a, v.b, v.c));
}

// |v| of each byte read as signed, summed into the two 64-bit halves of sum.
QUILLON_HOSTS_SSE2 inline __m128i addAbsolute(__m128i sum, __m128i v) {
    const __m128i absolute = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
    return _mm_add_epi64(sum, _mm_sad_epu8(absolute, _mm_setzero_si128()));
}

template <unsigned Filter>
QUILLON_HOSTS_SSE2 void store(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                              std::size_t from, std::size_t to, std::size_t pixelBytes) {
    for (std::size_t i = from; i < to; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         filtered<Filter>(around(row, above, i, pixelBytes)));
}

}  // namespace

QUILLON_HOSTS_SSE2 unsigned filterRow(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                                      std::size_t n, std::size_t pixelBytes) {
    // The vector loop runs over whole blocks of 16 from the second pixel on; the plain loop
    // sums the bytes before and after it.
    const std::size_t from = pixelBytes, blocks = n > from ? (n - from) / 16 : 0, to = from + 16 * blocks;
    if (blocks == 0) return plain::filterRow(out, row, above, n, pixelBytes);
    __m128i sum[5] = {};
    for (std::size_t i = from; i < to; i += 16) {
        const Around v = around(row, above, i, pixelBytes);
        sum[0] = addAbsolute(sum[0], filtered<0>(v));
        sum[1] = addAbsolute(sum[1], filtered<1>(v));
        sum[2] = addAbsolute(sum[2], filtered<2>(v));
        sum[3] = addAbsolute(sum[3], filtered<3>(v));
        sum[4] = addAbsolute(sum[4], filtered<4>(v));
    }
    std::uint64_t total[5];
    for (int f = 0; f < 5; ++f) {
        alignas(16) std::uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), sum[f]);
        total[f] = halves[0] + halves[1] +
                   filters::filterSum(static_cast<unsigned>(f), row, above, 0, from, pixelBytes) +
                   filters::filterSum(static_cast<unsigned>(f), row, above, to, n, pixelBytes);
    }
    unsigned best = 0;
    for (unsigned f = 1; f < 5; ++f)
        if (total[f] < total[best]) best = f;
    switch (best) {
        case 0:
            store<0>(out, row, above, from, to, pixelBytes);
            break;
        case 1:
            store<1>(out, row, above, from, to, pixelBytes);
            break;
        case 2:
            store<2>(out, row, above, from, to, pixelBytes);
            break;
        case 3:
            store<3>(out, row, above, from, to, pixelBytes);
            break;
        default:
            store<4>(out, row, above, from, to, pixelBytes);
            break;
    }
    filters::filterBytes(best, out, row, above, 0, from, pixelBytes);
    filters::filterBytes(best, out, row, above, to, n, pixelBytes);
    return best;
}

}  // namespace quillon::host::sse2
