// The SSE2 loop on 32 bytes at a time. Unpacking to 16-bit lanes and packing back stay within
// each 128-bit lane, so Paeth's bytes come back in their order.
#include "samples/filter_support.h"
#include "samples/sample_paths.h"
#include "samples/vector_support.h"

namespace quillon::host::avx2 {
namespace {

struct Around {
    __m256i x, a, b, c;  // the bytes, the ones a pixel back, above, above a pixel back
};

QUILLON_HOSTS_AVX2 inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QUILLON_HOSTS_AVX2 inline Around around(const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                                        std::size_t pixelBytes) {
    return {load(row + i), load(row + i - pixelBytes), load(above + i), load(above + i - pixelBytes)};
}

QUILLON_HOSTS_AVX2 inline __m256i average(__m256i a, __m256i b) {
    // pavgb rounds up; the filter rounds down.
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

QUILLON_HOSTS_AVX2 inline __m256i abs16(__m256i v) {
    return _mm256_max_epi16(v, _mm256_sub_epi16(_mm256_setzero_si256(), v));
}

QUILLON_HOSTS_AVX2 inline __m256i paeth(__m256i a, __m256i b, __m256i c) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i nearA[2], nearB[2];
    for (int half = 0; half < 2; ++half) {
        const __m256i a16 = half == 0 ? _mm256_unpacklo_epi8(a, zero) : _mm256_unpackhi_epi8(a, zero);
        const __m256i b16 = half == 0 ? _mm256_unpacklo_epi8(b, zero) : _mm256_unpackhi_epi8(b, zero);
        const __m256i c16 = half == 0 ? _mm256_unpacklo_epi8(c, zero) : _mm256_unpackhi_epi8(c, zero);
        const __m256i bc = _mm256_sub_epi16(b16, c16), ac = _mm256_sub_epi16(a16, c16);
        const __m256i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm256_add_epi16(bc, ac));
        // a where pa <= pb and pa <= pc; else b where pb <= pc; else c (as all-ones masks).
        nearA[half] = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc)), _mm256_set1_epi16(-1));
        nearB[half] = _mm256_cmpgt_epi16(pb, pc);
    }
    const __m256i takeA = _mm256_packs_epi16(nearA[0], nearA[1]);
    const __m256i takeC = _mm256_packs_epi16(nearB[0], nearB[1]);  // where not a: c, else b
    const __m256i bOrC = _mm256_or_si256(_mm256_and_si256(takeC, c), _mm256_andnot_si256(takeC, b));
    return _mm256_or_si256(_mm256_and_si256(takeA, a), _mm256_andnot_si256(takeA, bOrC));
}

template <unsigned Filter>
QUILLON_HOSTS_AVX2 inline __m256i filtered(const Around& v) {
    if constexpr (Filter == 0) return v.x;
    if constexpr (Filter == 1) return _mm256_sub_epi8(v.x, v.a);
    if constexpr (Filter == 2) return _mm256_sub_epi8(v.x, v.b);
    if constexpr (Filter == 3) return _mm256_sub_epi8(v.x, average(v.a, v.b));
    if constexpr (Filter == 4) return _mm256_sub_epi8(v.x, paeth(v.a, v.b, v.c));
}

// |v| of each byte read as signed, summed into the two 64-bit halves of sum.
QUILLON_HOSTS_AVX2 inline __m256i addAbsolute(__m256i sum, __m256i v) {
    const __m256i absolute = _mm256_min_epu8(v, _mm256_sub_epi8(_mm256_setzero_si256(), v));
    return _mm256_add_epi64(sum, _mm256_sad_epu8(absolute, _mm256_setzero_si256()));
}

template <unsigned Filter>
QUILLON_HOSTS_AVX2 void store(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                              std::size_t from, std::size_t to, std::size_t pixelBytes) {
    for (std::size_t i = from; i < to; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            filtered<Filter>(around(row, above, i, pixelBytes)));
}

}  // namespace

QUILLON_HOSTS_AVX2 unsigned filterRow(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                                      std::size_t n, std::size_t pixelBytes) {
    // The vector loop runs over whole blocks of 32 from the second pixel on; the plain loop
    // sums the bytes before and after it.
    const std::size_t from = pixelBytes, blocks = n > from ? (n - from) / 32 : 0, to = from + 32 * blocks;
    if (blocks == 0) return sse2::filterRow(out, row, above, n, pixelBytes);
    __m256i sum[5] = {};
    for (std::size_t i = from; i < to; i += 32) {
        const Around v = around(row, above, i, pixelBytes);
        sum[0] = addAbsolute(sum[0], filtered<0>(v));
        sum[1] = addAbsolute(sum[1], filtered<1>(v));
        sum[2] = addAbsolute(sum[2], filtered<2>(v));
        sum[3] = addAbsolute(sum[3], filtered<3>(v));
        sum[4] = addAbsolute(sum[4], filtered<4>(v));
    }
    std::uint64_t total[5];
    for (int f = 0; f < 5; ++f) {
        alignas(32) std::uint64_t quarters[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(quarters), sum[f]);
        total[f] = quarters[0] + quarters[1] + quarters[2] + quarters[3] +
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

}  // namespace quillon::host::avx2
