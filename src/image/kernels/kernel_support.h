// Pieces shared by the plain and SSE2 builds of the kernels: sample access, exact division
// by a multiply, and the exact per-sample step that handles line ends and odd states.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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
// that is exact whenever x * e < 2^32; otherwise the division is done as it stands.
class Reciprocal {
public:
    Reciprocal() = default;
    Reciprocal(std::uint32_t divisor, std::uint32_t largestDividend) : divisor_(divisor) {
        if (divisor < 2) return;
        multiplier_ = static_cast<std::uint32_t>(0xFFFFFFFFu / divisor + 1);
        const std::uint64_t e = static_cast<std::uint64_t>(multiplier_) * divisor - (std::uint64_t{1} << 32);
        exact_ = static_cast<std::uint64_t>(largestDividend) * e < (std::uint64_t{1} << 32);
    }
    bool exact() const { return exact_; }
    std::uint32_t multiplier() const { return multiplier_; }
    std::uint32_t divide(std::uint32_t x) const {
        if (exact_) return static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * multiplier_ >> 32);
        return x / divisor_;
    }

private:
    std::uint32_t divisor_ = 1;
    std::uint32_t multiplier_ = 0;
    bool exact_ = false;
};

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

// True when the fast loops apply: a carry below base and no 16-bit wrap of excess + carry.
inline bool widenIsRegular(std::uint32_t base, std::uint32_t excess, std::uint32_t carry) {
    return base != 0 && carry < base && excess + base - 1 <= 0xFFFF;
}

}  // namespace quillon::kernels
