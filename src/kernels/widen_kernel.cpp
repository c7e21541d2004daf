#include "kernels/kernel_paths.h"
#include "kernels/kernel_support.h"

namespace quillon {
namespace kernels {
namespace {

// Every sample with its own division: for a carry at or above base, or an excess so large
// that excess + carry wraps in 16 bits. Neither arises from the built-in profiles.
template <class S>
void widenExact(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n, std::uint32_t limit,
                WidenState& state) {
    const std::uint32_t base = state.base;
    std::uint32_t carry = state.carry;
    std::uint32_t j = 0;
    std::uint32_t p = S::load(input, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = S::load(input, i);
        const auto t = static_cast<std::uint16_t>(state.excess + carry);
        emitExact<S>(output, j, limit, p, c, t / base);
        carry = t % base;
        p = c;
    }
    state.carry = static_cast<std::uint16_t>(carry);
}

// Periods longer than the table: the carry is run sample by sample.
template <class S>
void widenRunningCarry(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n, std::uint32_t limit,
                       WidenState& state) {
    const std::uint32_t base = state.base;
    const std::uint32_t qe = state.excess / base;
    const std::uint32_t re = state.excess % base;
    constexpr std::uint32_t kLargestSample = S::kBytes == 1 ? 0xFF : 0xFFFF;
    const Reciprocal reciprocals[2] = {{qe + 1, kLargestSample * (qe + 1)},
                                       {qe + 2, kLargestSample * (qe + 2)}};
    if (!reciprocals[0].exact() || !reciprocals[1].exact()) {
        widenExact<S>(output, input, n, limit, state);
        return;
    }
    const std::uint32_t most = qe + 2;  // outputs of one input sample
    std::uint32_t carry = state.carry;
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    std::uint32_t p = S::load(input, 0);
    for (; i < n && j + most <= limit; ++i) {
        const std::uint32_t c = S::load(input, i);
        std::uint32_t t = carry + re;
        std::uint32_t extra = 0;
        if (t >= base) {
            t -= base;
            extra = 1;
        }
        carry = t;
        const std::uint32_t q = qe + extra;
        std::uint32_t sum = p * q;  // running p * (q + 1 - k) + c * k
        for (std::uint32_t k = 0; k < q; ++k) {
            sum += c;
            S::store(output, j++, reciprocals[extra](sum));
            sum -= p;
        }
        S::store(output, j++, c);
        p = c;
    }
    finishWiden<S>(output, input, n, limit, state, state.carry, i, j);
}

struct Position {
    std::uint32_t input;
    std::uint32_t output;
};

// Every sample gets q inserted samples, from the first on (whose left neighbour is p); stops
// where the next sample might not fit. Values come as parameters so that they stay in
// registers across the byte stores.
template <class S, class Divide>
Position widenWhole(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n, std::uint32_t limit,
                    std::uint32_t q, std::uint32_t p, Divide divide) {
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    for (; i < n && j + q + 1 <= limit; ++i) {
        const std::uint32_t c = S::load(input, i);
        std::uint32_t sum = p * q;  // running p * (q + 1 - k) + c * k
        for (std::uint32_t m = 0; m < q; ++m) {
            sum += c;
            S::store(output, j++, divide(sum));
            sum -= p;
        }
        S::store(output, j++, c);
        p = c;
    }
    return {i, j};
}

template <class S>
void widenPlain(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n, std::uint32_t limit,
                WidenState& state) {
    if (n == 0) return;
    const std::uint32_t base = state.base;
    const std::uint32_t excess = state.excess;
    if (!widenIsRegular(base, excess, state.carry)) {
        widenExact<S>(output, input, n, limit, state);
        return;
    }
    // Regular: t = excess + carry = qe * base + re + carry, so q is qe or qe + 1.
    const std::uint32_t qe = excess / base;
    const std::uint32_t re = excess % base;
    if (qe == 0 && re == 0) {
        const std::uint32_t count = n < limit ? n : limit;
        std::memcpy(output, input, count * S::kBytes);
        return;
    }
    const std::uint32_t period = extraPeriod(excess, base);
    if (period > kLongestPeriod) {
        widenRunningCarry<S>(output, input, n, limit, state);
        return;
    }
    std::uint8_t extra[kTiledPattern];
    buildExtraPattern(extra, period, state.carry, excess, base);
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    std::uint32_t k = 0;  // i modulo period
    std::uint32_t p = S::load(input, 0);
    if (qe == 0) {
        // q is 0 or 1: write the midpoint, then c over it or after it. The pattern is laid
        // out over whole periods, and runs of samples that can neither pass its end nor
        // reach the end of the output go without checks.
        const std::uint32_t tiled = tilePeriods(extra, period, sizeof extra);
        for (;;) {
            std::uint32_t run = (limit - j) / 2;
            if (n - i < run) run = n - i;
            if (tiled - k < run) run = tiled - k;
            if (run == 0) break;
            const std::uint8_t* in = input + i * S::kBytes;
            std::uint8_t* out = output + j * S::kBytes;
            const std::uint8_t* e = extra + k;
            for (std::uint32_t r = 0; r < run; ++r) {
                const std::uint32_t c = S::load(in, r);
                const std::uint32_t q = e[r];
                S::store(out, 0, (p + c) >> 1);
                S::store(out, q, c);
                out += (1 + q) * S::kBytes;
                p = c;
            }
            i += run;
            j = static_cast<std::uint32_t>(out - output) / S::kBytes;
            k += run;
            if (k == tiled) k = 0;
        }
    } else if (re == 0) {
        // Every sample gets qe inserted samples.
        constexpr std::uint32_t kLargestSample = S::kBytes == 1 ? 0xFF : 0xFFFF;
        withDivider(qe + 1, kLargestSample * (qe + 1), [&](auto divide) {
            const Position at = widenWhole<S>(output, input, n, limit, qe, p, divide);
            i = at.input;
            j = at.output;
        });
    } else {
        constexpr std::uint32_t kLargestSample = S::kBytes == 1 ? 0xFF : 0xFFFF;
        const Reciprocal reciprocals[2] = {{qe + 1, kLargestSample * (qe + 1)},
                                           {qe + 2, kLargestSample * (qe + 2)}};
        if (!reciprocals[0].exact() || !reciprocals[1].exact()) {
            widenExact<S>(output, input, n, limit, state);
            return;
        }
        const std::uint32_t most = qe + 2;  // outputs of one input sample
        for (; i < n && j + most <= limit; ++i) {
            const std::uint32_t c = S::load(input, i);
            const std::uint32_t more = extra[k];
            if (++k == period) k = 0;
            const std::uint32_t q = qe + more;
            const Reciprocal& reciprocal = reciprocals[more];
            std::uint32_t sum = p * q;  // running p * (q + 1 - k) + c * k
            for (std::uint32_t m = 0; m < q; ++m) {
                sum += c;
                S::store(output, j++, reciprocal(sum));
                sum -= p;
            }
            S::store(output, j++, c);
            p = c;
        }
    }
    finishWiden<S>(output, input, n, limit, state, state.carry, i, j);
}

}  // namespace

namespace plain {

void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                   std::uint16_t outputSamples, WidenState& state) {
    widenPlain<OneByte>(output, input, inputSamples, outputSamples, state);
}

void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                    std::uint16_t outputSamples, WidenState& state) {
    widenPlain<TwoBytes>(output, input, inputSamples, outputSamples, state);
}

}  // namespace plain
}  // namespace kernels
}  // namespace quillon
