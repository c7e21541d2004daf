// Pieces shared by the plain and SSE2 builds of the kernels: sample access, exact division
// by a multiply, and the exact per-sample step that handles line ends and odd states.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "kernels/widen_kernel.h"

namespace quillon::kernels {

static_assert(std::endian::native == std::endian::little, "two-byte samples are read in place");

struct OneByte {
    static constexpr int kBytes = 1;
    static std::uint32_t load(const std::uint8_t* line, std::uint32_t i) { return line[i]; }
    static void store(std::uint8_t* line, std::uint32_t i, std::uint32_t v) {
        line[i] = static_cast<std::uint8_t>(v);
    }
};

struct TwoBytes {
    static constexpr int kBytes = 2;
    static std::uint32_t load(const std::uint8_t* line, std::uint32_t i) {
        std::uint16_t v;
        std::memcpy(&v, line + 2 * i, 2);
        return v;
    }
    static void store(std::uint8_t* line, std::uint32_t i, std::uint32_t v) {
        const auto s = static_cast<std::uint16_t>(v);
        std::memcpy(line + 2 * i, &s, 2);
    }
};

// x / divisor as (x * multiplier) >> 32. With e = multiplier * divisor - 2^32 (0 <= e < divisor)
// that is exact whenever x * e < 2^32, for every x up to largestDividend.
class Reciprocal {
public:
    Reciprocal(std::uint32_t divisor, std::uint32_t largestDividend) {
        if (divisor < 2) return;
        multiplier_ = static_cast<std::uint32_t>(0xFFFFFFFFu / divisor + 1);
        const std::uint64_t e = static_cast<std::uint64_t>(multiplier_) * divisor - (std::uint64_t{1} << 32);
        exact_ = static_cast<std::uint64_t>(largestDividend) * e < (std::uint64_t{1} << 32);
    }
    bool exact() const { return exact_; }
    std::uint32_t multiplier() const { return multiplier_; }
    std::uint32_t operator()(std::uint32_t x) const {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * multiplier_ >> 32);
    }

private:
    std::uint32_t multiplier_ = 0;
    bool exact_ = false;
};

// x / divisor as (x * multiplier) >> (16 + shift) with a 16-bit multiplier, for every x up to
// largest (at most 65535); false when no such multiplier is exact over that range.
struct Divider16 {
    std::uint16_t multiplier = 0;
    int shift = 0;
};

inline bool findDivider16(std::uint32_t divisor, std::uint32_t largest, Divider16& divider) {
    if (largest > 0xFFFF || divisor < 2) return false;
    for (int shift = 0; shift < 16; ++shift) {
        const std::uint64_t scale = std::uint64_t{1} << (16 + shift);
        const std::uint64_t multiplier = (scale + divisor - 1) / divisor;
        if (multiplier > 0xFFFF) return false;
        if (static_cast<std::uint64_t>(largest) * (multiplier * divisor - scale) < scale) {
            divider.multiplier = static_cast<std::uint16_t>(multiplier);
            divider.shift = shift;
            return true;
        }
    }
    return false;
}

// The ways of dividing by a run-time divisor, cheapest first; withDivider hands the cheapest
// exact one for dividends up to `largest` to f, so that loops are built for each.
struct ShiftDivider {
    int shift;
    std::uint32_t operator()(std::uint32_t x) const { return x >> shift; }
};
struct Multiply16Divider {
    std::uint32_t multiplier;
    int shift;
    std::uint32_t operator()(std::uint32_t x) const { return (x * multiplier) >> (16 + shift); }
};
struct PlainDivider {
    std::uint32_t divisor;
    std::uint32_t operator()(std::uint32_t x) const { return x / divisor; }
};

template <typename F>
inline void withDivider(std::uint32_t divisor, std::uint32_t largest, F&& f) {
    if (divisor != 0 && (divisor & (divisor - 1)) == 0) return f(ShiftDivider{std::countr_zero(divisor)});
    Divider16 small;
    if (findDivider16(divisor, largest, small)) return f(Multiply16Divider{small.multiplier, small.shift});
    const Reciprocal reciprocal(divisor, largest);
    if (reciprocal.exact()) return f(reciprocal);
    f(PlainDivider{divisor});
}

// Emits q inserted samples and c at output position j, storing only below limit. The slow,
// exact form, for line ends and for states the fast loops do not take.
template <class S>
inline void emitExact(std::uint8_t* output, std::uint32_t& j, std::uint32_t limit, std::uint32_t p,
                      std::uint32_t c, std::uint32_t q) {
    if (j >= limit) {
        j += q + 1;
        return;
    }
    const std::uint32_t size = q + 1;
    for (std::uint32_t k = 1; k <= q && j < limit; ++k, ++j) {
        S::store(output, j, (p * (size - k) + c * k) / size);
    }
    if (j < limit) S::store(output, j, c);
    ++j;
}

// The running remainder after `samples` more samples, for a carry below base and an excess
// whose 16-bit sum with the carry never wraps.
inline std::uint16_t skipCarry(std::uint32_t carry, std::uint32_t samples, std::uint32_t excess,
                               std::uint32_t base) {
    const std::uint64_t total = carry + static_cast<std::uint64_t>(samples) * (excess % base);
    return static_cast<std::uint16_t>(total % base);
}

// Regular widenings give each sample qe or qe + 1 inserted samples. Which ones get the extra
// sample repeats every base / gcd(excess mod base, base) samples, so the loops read it from a
// table of one period instead of running the carry, which would chain every sample to the one
// before. Periods up to this length (every built-in ratio) are laid out; longer ones are not.
inline constexpr std::uint32_t kLongestPeriod = 1200;

inline std::uint32_t extraPeriod(std::uint32_t excess, std::uint32_t base) {
    std::uint32_t a = excess % base;
    std::uint32_t b = base;
    while (a != 0) {
        const std::uint32_t r = b % a;
        b = a;
        a = r;
    }
    return base / b;
}

// extra[k] = 1 when sample k from the current carry gets the extra inserted sample.
inline void buildExtraPattern(std::uint8_t* extra, std::uint32_t count, std::uint32_t carry,
                              std::uint32_t excess, std::uint32_t base) {
    const std::uint32_t re = excess % base;
    const std::uint32_t stepDown = base - re;  // carry + re reaches base
    for (std::uint32_t k = 0; k < count; ++k) {
        const bool more = carry >= stepDown;
        extra[k] = more ? 1 : 0;
        carry = more ? carry - stepDown : carry + re;
    }
}

// Room for a pattern laid out over several periods.
inline constexpr std::uint32_t kTiledPattern = 2 * kLongestPeriod;

// Repeats the period at the start of extra over as many whole periods as fit in `room`
// bytes; returns the length laid out.
inline std::uint32_t tilePeriods(std::uint8_t* extra, std::uint32_t period, std::uint32_t room) {
    std::uint32_t length = period;
    while (length + length <= room) {
        std::memcpy(extra + length, extra, length);
        length += length;
    }
    const std::uint32_t periods = (room - length) / period;
    std::memcpy(extra + length, extra, periods * period);
    return length + periods * period;
}

// The samples from i on, one at a time with output bounds, after a fast loop stopped at
// input i and output j; the carry then follows from the carry at the start of the line.
template <class S>
inline void finishWiden(std::uint8_t* output, const std::uint8_t* input, std::uint32_t n, std::uint32_t limit,
                        WidenState& state, std::uint32_t startCarry, std::uint32_t i, std::uint32_t j) {
    const std::uint32_t base = state.base;
    const std::uint32_t excess = state.excess;
    std::uint32_t carry = skipCarry(startCarry, i, excess, base);
    std::uint32_t p = S::load(input, i == 0 ? 0 : i - 1);
    for (; i < n && j < limit; ++i) {
        const std::uint32_t c = S::load(input, i);
        const std::uint32_t t = carry + excess;
        emitExact<S>(output, j, limit, p, c, t / base);
        carry = t % base;
        p = c;
    }
    state.carry = skipCarry(carry, n - i, excess, base);
}

// True when the fast loops apply: a carry below base and no 16-bit wrap of excess + carry.
inline bool widenIsRegular(std::uint32_t base, std::uint32_t excess, std::uint32_t carry) {
    return base != 0 && carry < base && excess + base - 1 <= 0xFFFF;
}

}  // namespace quillon::kernels
