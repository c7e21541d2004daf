// Vector loops for the whole-number widenings (2x and 4x); everything else goes to the
// plain loops. Floor averages stay exact when nested from the two end samples:
// floor((p + floor((p + c) / 2)) / 2) == floor((3p + c) / 4).
#include "kernels/kernel_paths.h"
#include "kernels/kernel_support.h"

#if QUILLON_HAVE_SSE2_PATH
#include <emmintrin.h>

#include "kernels/sse2_helpers.h"

namespace quillon::kernels::sse2 {
namespace {

using vec::floorAverage16;
using vec::floorAverage8;
using vec::load;
using vec::store;

// A 16-byte store, aligned where the caller made sure of it.
template <bool Aligned>
QUILLON_SSE2 inline void put(std::uint8_t* at, __m128i v) {
    if constexpr (Aligned) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), v);
    } else {
        store(at, v);
    }
}

// 16 one-byte samples in, 16 * factor out.
template <bool Aligned>
QUILLON_SSE2 inline void widenBlock8(std::uint8_t* out, __m128i p, __m128i c, std::uint32_t factor) {
    const __m128i mid = floorAverage8(p, c);
    if (factor == 2) {
        put<Aligned>(out, _mm_unpacklo_epi8(mid, c));
        put<Aligned>(out + 16, _mm_unpackhi_epi8(mid, c));
        return;
    }
    const __m128i first = floorAverage8(p, mid);
    const __m128i third = floorAverage8(mid, c);
    const __m128i a = _mm_unpacklo_epi8(first, mid);
    const __m128i b = _mm_unpacklo_epi8(third, c);
    const __m128i e = _mm_unpackhi_epi8(first, mid);
    const __m128i f = _mm_unpackhi_epi8(third, c);
    put<Aligned>(out, _mm_unpacklo_epi16(a, b));
    put<Aligned>(out + 16, _mm_unpackhi_epi16(a, b));
    put<Aligned>(out + 32, _mm_unpacklo_epi16(e, f));
    put<Aligned>(out + 48, _mm_unpackhi_epi16(e, f));
}

// 8 two-byte samples in, 8 * factor out.
template <bool Aligned>
QUILLON_SSE2 inline void widenBlock16(std::uint8_t* out, __m128i p, __m128i c, std::uint32_t factor) {
    const __m128i mid = floorAverage16(p, c);
    if (factor == 2) {
        put<Aligned>(out, _mm_unpacklo_epi16(mid, c));
        put<Aligned>(out + 16, _mm_unpackhi_epi16(mid, c));
        return;
    }
    const __m128i first = floorAverage16(p, mid);
    const __m128i third = floorAverage16(mid, c);
    const __m128i a = _mm_unpacklo_epi16(first, mid);
    const __m128i b = _mm_unpacklo_epi16(third, c);
    const __m128i e = _mm_unpackhi_epi16(first, mid);
    const __m128i f = _mm_unpackhi_epi16(third, c);
    put<Aligned>(out, _mm_unpacklo_epi32(a, b));
    put<Aligned>(out + 16, _mm_unpackhi_epi32(a, b));
    put<Aligned>(out + 32, _mm_unpacklo_epi32(e, f));
    put<Aligned>(out + 48, _mm_unpackhi_epi32(e, f));
}

// The factor (2 or 4) when every sample gets the same number of inserted samples, else 0.
inline std::uint32_t wholeFactor(const WidenState& state) {
    if (!widenIsRegular(state.base, state.excess, state.carry)) return 0;
    if (state.excess % state.base != 0) return 0;
    const std::uint32_t factor = state.excess / state.base + 1;
    return factor == 2 || factor == 4 ? factor : 0;
}

// Samples to emit one by one before output + j * bytes is 16-byte aligned, or 0 when whole
// samples of `step` bytes can never reach alignment from there.
inline std::uint32_t samplesToAlignment(const std::uint8_t* at, std::uint32_t step) {
    const auto misalign = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) & 15);
    if (misalign % step != 0) return 0;
    return (16 - misalign) % 16 / step;
}

// With a whole factor the carry never moves: t = (factor - 1) * base + carry. Leading samples
// are emitted one by one until the stores fall on 16-byte boundaries, which neither the first
// sample's outputs nor lines at the driver's strides (10200 bytes at 1200 dpi) leave them on.
template <class S>
QUILLON_SSE2 void widenWhole(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n,
                             std::uint32_t limit, std::uint32_t factor) {
    constexpr std::uint32_t kPerVector = 16 / S::kBytes;
    const std::uint32_t q = factor - 1;
    std::uint32_t j = 0;
    // The first sample is its own left neighbour.
    std::uint32_t p = S::load(input, 0);
    emitExact<S>(output, j, limit, p, p, q);
    std::uint32_t i = 1;
    for (std::uint32_t peel = samplesToAlignment(output + j * S::kBytes, factor * S::kBytes);
         peel > 0 && i < n; --peel, ++i) {
        const std::uint32_t c = S::load(input, i);
        emitExact<S>(output, j, limit, p, c, q);
        p = c;
    }
    const bool aligned = (reinterpret_cast<std::uintptr_t>(output + j * S::kBytes) & 15) == 0;
    for (; i + kPerVector <= n && j + kPerVector * factor <= limit; i += kPerVector) {
        const __m128i pv = load(input + (i - 1) * S::kBytes);
        const __m128i cv = load(input + i * S::kBytes);
        if constexpr (S::kBytes == 1) {
            if (aligned) {
                widenBlock8<true>(output + j, pv, cv, factor);
            } else {
                widenBlock8<false>(output + j, pv, cv, factor);
            }
        } else {
            if (aligned) {
                widenBlock16<true>(output + 2 * j, pv, cv, factor);
            } else {
                widenBlock16<false>(output + 2 * j, pv, cv, factor);
            }
        }
        j += kPerVector * factor;
    }
    p = S::load(input, i - 1);
    for (; i < n && j < limit; ++i) {
        const std::uint32_t c = S::load(input, i);
        emitExact<S>(output, j, limit, p, c, q);
        p = c;
    }
}

}  // namespace

QUILLON_SSE2 void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                                std::uint16_t outputSamples, WidenState& state) {
    const std::uint32_t factor = wholeFactor(state);
    if (factor == 0 || inputSamples == 0) {
        plain::widenSamples8(output, input, inputSamples, outputSamples, state);
        return;
    }
    widenWhole<OneByte>(output, input, inputSamples, outputSamples, factor);
}

QUILLON_SSE2 void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                                 std::uint16_t outputSamples, WidenState& state) {
    const std::uint32_t factor = wholeFactor(state);
    if (factor == 0 || inputSamples == 0) {
        plain::widenSamples16(output, input, inputSamples, outputSamples, state);
        return;
    }
    widenWhole<TwoBytes>(output, input, inputSamples, outputSamples, factor);
}

}  // namespace quillon::kernels::sse2
#endif
