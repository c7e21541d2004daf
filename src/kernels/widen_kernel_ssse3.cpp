// Widening with q of 0 or 1 (ratios between 1 and 2) on SSSE3: eight samples (four of two
// bytes) and their eight midpoints sit in one register; a table indexed by which of the
// samples get a midpoint spreads them into the output order with one byte shuffle.
#include <array>

#include "kernels/kernel_paths.h"
#include "kernels/kernel_support.h"

#if QUILLON_HAVE_SSE2_PATH
#include <tmmintrin.h>

#include "kernels/sse2_helpers.h"

namespace quillon::kernels::ssse3 {
namespace {

using vec::floorAverage16;
using vec::floorAverage8;

struct Spread {
    std::array<std::array<std::uint8_t, 16>, 256> control;
    std::array<std::uint8_t, 256> count;  // output samples of the group
};

// Samples in lanes 0..groupSize-1, their midpoints after them; sample s is preceded by its
// midpoint when bit s of the index is set. Lanes of sampleBytes bytes.
constexpr Spread makeSpread(int groupSize, int sampleBytes) {
    Spread t{};
    for (int mask = 0; mask < (1 << groupSize); ++mask) {
        int o = 0;
        auto put = [&](int lane) {
            for (int b = 0; b < sampleBytes; ++b)
                t.control[mask][o++] = static_cast<std::uint8_t>(lane * sampleBytes + b);
        };
        int samples = 0;
        for (int s = 0; s < groupSize; ++s) {
            if (mask >> s & 1) {
                put(groupSize + s);
                ++samples;
            }
            put(s);
            ++samples;
        }
        while (o < 16) t.control[mask][o++] = 0x80;
        t.count[mask] = static_cast<std::uint8_t>(samples);
    }
    return t;
}

alignas(16) constexpr Spread kSpread8 = makeSpread(8, 1);
alignas(16) constexpr Spread kSpread16 = makeSpread(4, 2);

QUILLON_SSSE3 inline __m128i loadLow(const std::uint8_t* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

// The bits of eight 0/1 bytes as a mask, byte s to bit s.
QUILLON_SSSE3 inline std::uint32_t maskOf(__m128i flags) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi64(flags, 7)));
}

// Whether the shuffle loop applies: a regular widening with q 0 or 1 and a short period.
bool spreads(const WidenState& state, std::uint32_t n, std::uint32_t& period) {
    if (n == 0 || !widenIsRegular(state.base, state.excess, state.carry)) return false;
    if (state.excess >= state.base || state.excess == 0) return false;
    period = extraPeriod(state.excess, state.base);
    return period <= kLongestPeriod;
}

template <class S>
QUILLON_SSSE3 void widenSpread(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n,
                               std::uint32_t limit, WidenState& state, std::uint32_t period) {
    constexpr std::uint32_t kGroup = S::kBytes == 1 ? 8 : 4;  // input samples per shuffle
    constexpr std::uint32_t kOut = 16 / S::kBytes;            // output samples per store
    const Spread& spread = S::kBytes == 1 ? kSpread8 : kSpread16;
    // The pattern over whole periods, then its first kGroup entries again, so that a group
    // starting anywhere in it reads on without wrapping.
    alignas(16) std::uint8_t extra[kTiledPattern + 16];
    buildExtraPattern(extra, period, state.carry, state.excess, state.base);
    const std::uint32_t tiled = tilePeriods(extra, period, kTiledPattern);
    std::memcpy(extra + tiled, extra, kGroup);

    std::uint32_t j = 0;
    const std::uint32_t first = S::load(input, 0);  // its own left neighbour
    emitExact<S>(output, j, limit, first, first, extra[0]);
    std::uint32_t i = 1;
    std::uint32_t k = 1;
    // A store writes kOut samples of which only the group's count stay; the rest must be
    // written over by later samples, so the loop stops while two groups remain.
    for (; i + 2 * kGroup <= n && j + kOut <= limit; i += kGroup) {
        std::uint32_t mask;
        if constexpr (S::kBytes == 1) {
            mask = maskOf(loadLow(extra + k)) & 0xFF;
        } else {
            std::uint32_t four;
            std::memcpy(&four, extra + k, 4);
            mask = maskOf(_mm_cvtsi32_si128(static_cast<int>(four))) & 0x0F;
        }
        const __m128i c = loadLow(input + i * S::kBytes);
        const __m128i p = loadLow(input + (i - 1) * S::kBytes);
        const __m128i mid = S::kBytes == 1 ? floorAverage8(p, c) : floorAverage16(p, c);
        const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(spread.control[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + j * S::kBytes),
                         _mm_shuffle_epi8(_mm_unpacklo_epi64(c, mid), control));
        j += spread.count[mask];
        k += kGroup;
        if (k >= tiled) k -= tiled;
    }
    finishWiden<S>(output, input, n, limit, state, state.carry, i, j);
}

}  // namespace

QUILLON_SSSE3 void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                                 std::uint16_t outputSamples, WidenState& state) {
    std::uint32_t period = 0;
    if (!spreads(state, inputSamples, period)) {
        sse2::widenSamples8(output, input, inputSamples, outputSamples, state);
        return;
    }
    widenSpread<OneByte>(output, input, inputSamples, outputSamples, state, period);
}

QUILLON_SSSE3 void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                                  std::uint16_t outputSamples, WidenState& state) {
    std::uint32_t period = 0;
    if (!spreads(state, inputSamples, period)) {
        sse2::widenSamples16(output, input, inputSamples, outputSamples, state);
        return;
    }
    widenSpread<TwoBytes>(output, input, inputSamples, outputSamples, state, period);
}

}  // namespace quillon::kernels::ssse3
#endif
