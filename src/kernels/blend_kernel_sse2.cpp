// Vector loops for the blended groups, 16 bytes of a line at a time, writing every line of
// the group from one load of the two scanned lines. Groups of 2 and 4 lines are nested floor
// averages, exact when built from the two end lines; other sizes run the sum in 16-bit lanes
// and divide with an exact multiply-high.
#include "kernels/blend_columns.h"
#include "kernels/kernel_paths.h"

#if QUILLON_HAVE_SSE2_PATH
#include <emmintrin.h>

#include "kernels/sse2_helpers.h"

namespace quillon::kernels::sse2 {
namespace {

using vec::floorAverage16;
using vec::floorAverage8;
using vec::load;
using vec::store;

// Small sizes need no shift, which leaves the 32-bit build's eight vector registers enough.
template <bool kShift>
QUILLON_SSE2 inline __m128i divide16(__m128i x, __m128i multiplier, __m128i shift) {
    const __m128i q = _mm_mulhi_epu16(x, multiplier);
    return kShift ? _mm_srl_epi16(q, shift) : q;
}

// One-byte samples, sizes other than 2 and 4: returns the first column not done.
template <bool kShift>
QUILLON_SSE2 std::uint32_t blendSums8(std::uint8_t* group, const std::uint8_t* previous,
                                      const std::uint8_t* current, std::uint32_t stride, std::uint32_t d,
                                      const Divider16& divider) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sizes = _mm_set1_epi16(static_cast<short>(d + 1));
    const __m128i multiplier = _mm_set1_epi16(static_cast<short>(divider.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(divider.shift);
    std::uint8_t* const copy = group + d * stride;
    std::uint32_t i = 0;
    for (; i + 16 <= stride; i += 16) {
        const __m128i p = load(previous + i);
        const __m128i c = load(current + i);
        const __m128i pLow = _mm_unpacklo_epi8(p, zero);
        const __m128i pHigh = _mm_unpackhi_epi8(p, zero);
        // sum = p * (size - k) + c * k, formed as p * size + k * (c - p); each value lies in
        // 0..255 * size, so the 16-bit lanes hold it.
        __m128i sumLow = _mm_mullo_epi16(pLow, sizes);
        __m128i sumHigh = _mm_mullo_epi16(pHigh, sizes);
        const __m128i stepLow = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), pLow);
        const __m128i stepHigh = _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), pHigh);
        std::uint8_t* line = group + i;
        for (std::uint32_t k = 1; k <= d; ++k, line += stride) {
            sumLow = _mm_add_epi16(sumLow, stepLow);
            sumHigh = _mm_add_epi16(sumHigh, stepHigh);
            store(line, _mm_packus_epi16(divide16<kShift>(sumLow, multiplier, shift),
                                         divide16<kShift>(sumHigh, multiplier, shift)));
        }
        store(copy + i, c);
    }
    return i;
}

// Two-byte samples split into bytes: with a = p_hi * (size - k) + c_hi * k and b likewise
// of the low bytes, the sum is 256 a + b, and its quotient is
// 256 (a / size) + (256 (a mod size) + b) / size, every term within 16-bit lanes.
// Returns the first sample not done.
template <bool kShift>
QUILLON_SSE2 std::uint32_t blendSplit16(std::uint8_t* group, const std::uint8_t* previous,
                                        const std::uint8_t* current, std::uint32_t stride, std::uint32_t d,
                                        const Divider16& high, const Divider16& low) {
    const __m128i sizes = _mm_set1_epi16(static_cast<short>(d + 1));
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    const __m128i highMultiplier = _mm_set1_epi16(static_cast<short>(high.multiplier));
    const __m128i highShift = _mm_cvtsi32_si128(high.shift);
    // Without a shift both multipliers are 65536 / size rounded up.
    const __m128i lowMultiplier =
        kShift ? _mm_set1_epi16(static_cast<short>(low.multiplier)) : highMultiplier;
    const __m128i lowShift = _mm_cvtsi32_si128(low.shift);
    std::uint8_t* const copy = group + d * stride;
    const std::uint32_t samples = stride / 2;
    std::uint32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i p = load(previous + 2 * i);
        const __m128i c = load(current + 2 * i);
        const __m128i pHigh = _mm_srli_epi16(p, 8);
        const __m128i pLow = _mm_and_si128(p, lowByte);
        __m128i a = _mm_mullo_epi16(pHigh, sizes);
        __m128i b = _mm_mullo_epi16(pLow, sizes);
        const __m128i stepA = _mm_sub_epi16(_mm_srli_epi16(c, 8), pHigh);
        const __m128i stepB = _mm_sub_epi16(_mm_and_si128(c, lowByte), pLow);
        std::uint8_t* line = group + 2 * i;
        for (std::uint32_t k = 1; k <= d; ++k, line += stride) {
            a = _mm_add_epi16(a, stepA);
            b = _mm_add_epi16(b, stepB);
            const __m128i qa = divide16<kShift>(a, highMultiplier, highShift);
            const __m128i ra = _mm_sub_epi16(a, _mm_mullo_epi16(qa, sizes));
            const __m128i qb =
                divide16<kShift>(_mm_add_epi16(_mm_slli_epi16(ra, 8), b), lowMultiplier, lowShift);
            store(line, _mm_add_epi16(_mm_slli_epi16(qa, 8), qb));
        }
        store(copy + 2 * i, c);
    }
    return i;
}

}  // namespace

QUILLON_SSE2 void blendGroup8(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                              std::uint16_t lineBytes, std::uint16_t d) {
    const std::uint32_t stride = lineBytes;
    const std::uint32_t size = static_cast<std::uint32_t>(d) + 1;
    Divider16 divider;
    if (d == 0 || (size != 2 && size != 4 && !findDivider16(size, 255u * size, divider))) {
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
    } else if (size == 4) {
        for (; i + 16 <= stride; i += 16) {
            const __m128i p = load(previous + i);
            const __m128i c = load(current + i);
            const __m128i mid = floorAverage8(p, c);
            store(group + i, floorAverage8(p, mid));
            store(group + stride + i, mid);
            store(group + 2 * stride + i, floorAverage8(mid, c));
            store(copy + i, c);
        }
    } else if (divider.shift == 0) {
        i = blendSums8<false>(group, previous, current, stride, d, divider);
    } else {
        i = blendSums8<true>(group, previous, current, stride, d, divider);
    }
    blendColumns<OneByte>(group, previous, current, stride, d, i, stride);
    std::memcpy(copy + i, current + i, stride - i);
}

QUILLON_SSE2 void blendGroup16(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                               std::uint16_t lineBytes, std::uint16_t d) {
    const std::uint32_t stride = lineBytes;
    const std::uint32_t size = static_cast<std::uint32_t>(d) + 1;
    Divider16 high, low;
    const bool split = findDivider16(size, 255u * size, high) && findDivider16(size, 511u * size - 256, low);
    if (d == 0 || (size != 2 && size != 4 && !split)) {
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
                store(group + 2 * i, floorAverage16(p, mid));
                store(group + stride + 2 * i, mid);
                store(group + 2 * stride + 2 * i, floorAverage16(mid, c));
            }
            store(copy + 2 * i, c);
        }
    } else if (high.shift == 0 && low.shift == 0) {
        i = blendSplit16<false>(group, previous, current, stride, d, high, low);
    } else {
        i = blendSplit16<true>(group, previous, current, stride, d, high, low);
    }
    blendColumns<TwoBytes>(group, previous, current, stride, d, i, samples);
    std::memcpy(copy + 2 * i, current + 2 * i, stride - 2 * i);
}

}  // namespace quillon::kernels::sse2
#endif
