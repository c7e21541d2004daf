// Vector loops for the blended groups, 16 bytes of a line at a time, writing every line of
// the group from one load of the two scanned lines. One-byte samples are blended in 16-bit
// lanes with an exact multiply-high division; two-byte samples in 32-bit lanes.
#include "image/kernels/blend_columns.h"
#include "image/kernels/kernel_paths.h"

#if QUILLON_HAVE_SSE2_PATH
#include <emmintrin.h>

namespace quillon::kernels::sse2 {
namespace {

// Unaligned access, because a line may start at any address: line k of a group begins at k *
// lineBytes, which need not be a multiple of 16.
QUILLON_SSE2 inline __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

QUILLON_SSE2 inline void store(std::uint8_t* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// The SSE2 average rounds up, so 1 is taken off where the sum is odd, which is where the lowest
// bits of a and b differ. For 10 and 13 the average gives 12, less 1 is 11, the floor of 23 / 2.
QUILLON_SSE2 inline __m128i floorAverage8(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), odd);
}

QUILLON_SSE2 inline __m128i floorAverage16(__m128i a, __m128i b) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi16(1));
    return _mm_sub_epi16(_mm_avg_epu16(a, b), odd);
}

// x / size as (x * multiplier) >> (16 + shift) in 16-bit lanes, for every x up to
// 255 * size; false when no 16-bit multiplier is exact over that range.
struct Divider16 {
    // Applied with an unsigned multiply-high, which already divides by 65536; shift is what
    // remains to be done after it.
    std::uint16_t multiplier = 0;
    int shift = 0;
};

// Tries growing shifts with the multiplier rounded up, until the rounding error can no longer
// reach the next quotient. Size 3 succeeds at once with 21846 and shift 0. Size 100 fails at
// shifts 0 to 2 and gets 5243 with shift 3: the excess is 524300 - 524288 = 12, and 25500 * 12 is
// below 524288.
bool findDivider16(std::uint32_t size, Divider16& divider) {
    const std::uint64_t largest = 255u * size;
    // The sums themselves must fit a 16-bit lane, which limits size to 257, as 255 * 257 = 65535.
    if (largest > 0xFFFF) return false;
    for (int shift = 0; shift < 16; ++shift) {
        const std::uint64_t scale = std::uint64_t{1} << (16 + shift);
        const std::uint64_t multiplier = (scale + size - 1) / size;
        // The multiplier does not shrink as the shift grows, so no later shift could fit either.
        if (multiplier > 0xFFFF) return false;
        if (largest * (multiplier * size - scale) < scale) {
            divider.multiplier = static_cast<std::uint16_t>(multiplier);
            divider.shift = shift;
            return true;
        }
    }
    return false;
}

// Floor of each 32-bit lane times multiplier over 2^32.
QUILLON_SSE2 inline __m128i multiplyHigh32(__m128i x, __m128i multiplier) {
    // SSE2 multiplies only lanes 0 and 2 to 64 bits, so lanes 1 and 3 are shifted down and
    // multiplied separately.
    const __m128i even = _mm_mul_epu32(x, multiplier);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), multiplier);
    // The odd products already have their high halves in lanes 1 and 3; the mask drops their low
    // halves to make room for the even results.
    const __m128i highHalves = _mm_set_epi32(-1, 0, -1, 0);
    return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highHalves));
}

// Four unsigned 32-bit lanes below 65536 each, twice, into eight 16-bit lanes.
QUILLON_SSE2 inline __m128i packUnsigned32(__m128i a, __m128i b) {
    // SSE2 packs 32-bit lanes only with signed saturation. Subtracting 0x8000 moves 0..65535 into
    // the signed range, and flipping the top bit moves it back: 40000 packs as 7232 and returns to
    // 40000.
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
    return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

}  // namespace

// Writes d blended lines and then a copy of current, so group must hold (d + 1) * lineBytes bytes.
// Line k is (p * (size - k) + c * k) / size rounded down: p = 10, c = 20 and d = 3 give 12, 15, 17
// and then 20.
QUILLON_SSE2 void blendGroup8(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                              std::uint16_t lineBytes, std::uint16_t d) {
    const std::uint32_t stride = lineBytes;
    const std::uint32_t size = static_cast<std::uint32_t>(d) + 1;
    Divider16 divider;
    // Size 2 is done by averaging and needs no divider. Without blended lines, or without an exact
    // divider, the plain version does the whole group.
    if (d == 0 || (size != 2 && !findDivider16(size, divider))) {
        plain::blendGroup8(group, previous, current, lineBytes, d);
        return;
    }
    std::uint8_t* const copy = group + static_cast<std::uint32_t>(d) * stride;
    std::uint32_t i = 0;
    if (size == 2) {
        for (; i + 16 <= stride; i += 16) {
            const __m128i p = load(previous + i);
            const __m128i c = load(current + i);
            store(group + i, floorAverage8(p, c));
            store(copy + i, c);
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i sizes = _mm_set1_epi16(static_cast<short>(size));
        const __m128i multiplier = _mm_set1_epi16(static_cast<short>(divider.multiplier));
        // The shift is known only at run time, so it goes in a register, as _mm_srl_epi16 expects.
        const __m128i shift = _mm_cvtsi32_si128(divider.shift);
        for (; i + 16 <= stride; i += 16) {
            const __m128i p = load(previous + i);
            const __m128i c = load(current + i);
            const __m128i pLow = _mm_unpacklo_epi8(p, zero);
            const __m128i pHigh = _mm_unpackhi_epi8(p, zero);
            // sum = p * (size - k) + c * k, formed as p * size + k * (c - p); each value
            // lies in 0..255 * size, so the 16-bit lanes hold it.
            __m128i sumLow = _mm_mullo_epi16(pLow, sizes);
            __m128i sumHigh = _mm_mullo_epi16(pHigh, sizes);
            // The step may be negative and wraps in its lane, but each sum comes back into range.
            // For p = 200, c = 50 and size 3 the sums run 600, 450, 300, giving lines of 150 and
            // 100.
            const __m128i stepLow = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), pLow);
            const __m128i stepHigh = _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), pHigh);
            std::uint8_t* line = group + i;
            for (std::uint32_t k = 1; k <= d; ++k, line += stride) {
                sumLow = _mm_add_epi16(sumLow, stepLow);
                sumHigh = _mm_add_epi16(sumHigh, stepHigh);
                const __m128i low = _mm_srl_epi16(_mm_mulhi_epu16(sumLow, multiplier), shift);
                const __m128i high = _mm_srl_epi16(_mm_mulhi_epu16(sumHigh, multiplier), shift);
                // Each quotient is at most 255, so the saturating pack changes nothing.
                store(line, _mm_packus_epi16(low, high));
            }
            store(copy + i, c);
        }
    }
    // Finishes the columns that do not fill a vector: of a 100-byte line the loops take 96 bytes
    // and leave 4.
    blendColumns<OneByte>(group, previous, current, stride, d, i, stride);
    std::memcpy(copy + i, current + i, stride - i);
}

QUILLON_SSE2 void blendGroup16(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                               std::uint16_t lineBytes, std::uint16_t d) {
    const std::uint32_t stride = lineBytes;
    const std::uint32_t size = static_cast<std::uint32_t>(d) + 1;
    // The largest sum fits 32 bits even for size 65536. Powers of two leave no rounding error, so
    // sizes 2 and 4 pass the exactness test below as well.
    const Reciprocal reciprocal(size, 0xFFFFu * size);
    if (d == 0 || !reciprocal.exact()) {
        plain::blendGroup16(group, previous, current, lineBytes, d);
        return;
    }
    std::uint8_t* const copy = group + static_cast<std::uint32_t>(d) * stride;
    const std::uint32_t samples = stride / 2;
    std::uint32_t i = 0;  // sample index
    if (size == 2 || size == 4) {
        for (; i + 8 <= samples; i += 8) {
            const __m128i p = load(previous + 2 * i);
            const __m128i c = load(current + 2 * i);
            const __m128i mid = floorAverage16(p, c);
            if (size == 2) {
                store(group + 2 * i, mid);
            } else {
                // Averaging twice with rounding down equals one division by 4: for p = 10 and c =
                // 21, mid is 15 and this line gets 12, the floor of 51 / 4. Rounding up in either
                // step would break that.
                store(group + 2 * i, floorAverage16(p, mid));
                store(group + stride + 2 * i, mid);
                store(group + 2 * stride + 2 * i, floorAverage16(mid, c));
            }
            store(copy + 2 * i, c);
        }
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i sizes = _mm_set1_epi16(static_cast<short>(size));
        const __m128i multiplier = _mm_set1_epi32(static_cast<int>(reciprocal.multiplier()));
        for (; i + 8 <= samples; i += 8) {
            const __m128i p = load(previous + 2 * i);
            const __m128i c = load(current + 2 * i);
            // p * size as exact 32-bit products from the low and high halves.
            const __m128i productLow = _mm_mullo_epi16(p, sizes);
            const __m128i productHigh = _mm_mulhi_epu16(p, sizes);
            // Interleaving the halves puts samples 0 to 3 in sumA and 4 to 7 in sumB, the order in
            // which packUnsigned32 joins them again.
            __m128i sumA = _mm_unpacklo_epi16(productLow, productHigh);
            __m128i sumB = _mm_unpackhi_epi16(productLow, productHigh);
            const __m128i stepA = _mm_sub_epi32(_mm_unpacklo_epi16(c, zero), _mm_unpacklo_epi16(p, zero));
            const __m128i stepB = _mm_sub_epi32(_mm_unpackhi_epi16(c, zero), _mm_unpackhi_epi16(p, zero));
            std::uint8_t* line = group + 2 * i;
            for (std::uint32_t k = 1; k <= d; ++k, line += stride) {
                sumA = _mm_add_epi32(sumA, stepA);
                sumB = _mm_add_epi32(sumB, stepB);
                // An exact quotient never exceeds 65535, the range packUnsigned32 requires.
                store(line,
                      packUnsigned32(multiplyHigh32(sumA, multiplier), multiplyHigh32(sumB, multiplier)));
            }
            store(copy + 2 * i, c);
        }
    }
    // Here i and the end are sample indices, while the copy after it counts bytes, hence the
    // factor 2.
    blendColumns<TwoBytes>(group, previous, current, stride, d, i, samples);
    std::memcpy(copy + 2 * i, current + 2 * i, stride - 2 * i);
}

}  // namespace quillon::kernels::sse2
#endif
