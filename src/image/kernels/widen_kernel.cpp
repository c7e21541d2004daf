#include "image/kernels/widen_kernel.h"

#include "image/kernels/kernel_paths.h"
#include "image/kernels/kernel_support.h"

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
    // Regular: t = excess + carry = qe * base + re + carry, so q is qe or qe + 1 and the
    // carry moves by re, with no division per sample.
    const std::uint32_t qe = excess / base;
    const std::uint32_t re = excess % base;
    std::uint32_t carry = state.carry;
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    std::uint32_t p = S::load(input, 0);

    if (qe == 0 && re == 0) {
        const std::uint32_t count = n < limit ? n : limit;
        std::memcpy(output, input, count * S::kBytes);
        return;
    }
    if (qe == 0) {
        // q is 0 or 1: write the midpoint, then c over it or after it.
        const std::uint32_t stepDown = base - re;  // t >= base  <=>  carry >= base - re
        for (; i < n && j + 2 <= limit; ++i) {
            const std::uint32_t c = S::load(input, i);
            const std::uint32_t q = carry >= stepDown ? 1 : 0;
            carry = q ? carry - stepDown : carry + re;
            S::store(output, j, (p + c) >> 1);
            S::store(output, j + q, c);
            j += 1 + q;
            p = c;
        }
    } else {
        constexpr std::uint32_t kLargestSample = S::kBytes == 1 ? 0xFF : 0xFFFF;
        const Reciprocal low(qe + 1, kLargestSample * (qe + 1));
        const Reciprocal high(qe + 2, kLargestSample * (qe + 2));
        const std::uint32_t most = qe + (re != 0 ? 2 : 1);  // outputs of one input sample
        for (; i < n && j + most <= limit; ++i) {
            const std::uint32_t c = S::load(input, i);
            std::uint32_t t = carry + re;
            std::uint32_t q = qe;
            const Reciprocal* r = &low;
            if (t >= base) {
                t -= base;
                q = qe + 1;
                r = &high;
            }
            carry = t;
            // Running sum p * (q + 1 - k) + c * k.
            std::uint32_t sum = p * q;
            for (std::uint32_t k = 0; k < q; ++k) {
                sum += c;
                S::store(output, j++, r->divide(sum));
                sum -= p;
            }
            S::store(output, j++, c);
            p = c;
        }
    }
    // The end of the output line: the last samples one by one, the rest only moves the carry.
    for (; i < n && j < limit; ++i) {
        const std::uint32_t c = S::load(input, i);
        const std::uint32_t t = carry + excess;
        emitExact<S>(output, j, limit, p, c, t / base);
        carry = t % base;
        p = c;
    }
    if (i < n) carry = skipCarry(carry, n - i, excess, base);
    state.carry = static_cast<std::uint16_t>(carry);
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

void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                   std::uint16_t outputSamples, WidenState& state) {
    if (kernels::sse2Available()) {
        kernels::sse2::widenSamples8(output, input, inputSamples, outputSamples, state);
    } else {
        kernels::plain::widenSamples8(output, input, inputSamples, outputSamples, state);
    }
}

void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                    std::uint16_t outputSamples, WidenState& state) {
    if (kernels::sse2Available()) {
        kernels::sse2::widenSamples16(output, input, inputSamples, outputSamples, state);
    } else {
        kernels::plain::widenSamples16(output, input, inputSamples, outputSamples, state);
    }
}

}  // namespace quillon
