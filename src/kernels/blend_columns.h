// The blended lines of a group over a range of sample positions, without a division per
// sample: line k holds (p * (d + 1 - k) + c * k) / (d + 1), the running sum moving by c - p.
#pragma once

#include <cstdint>

#include "kernels/kernel_support.h"

namespace quillon::kernels {

// The loops take their values as parameters: byte stores may alias any memory the compiler
// cannot see to be local, and would make it reload captured values on every sample.
template <class S, class Divide>
inline void blendColumnsWith(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                             std::uint32_t lineBytes, std::uint32_t d, std::uint32_t first, std::uint32_t end,
                             Divide divide) {
    const std::uint32_t size = d + 1;
    for (std::uint32_t k = 1; k <= d; ++k) {
        std::uint8_t* line = group + (k - 1) * lineBytes;
        const std::uint32_t weightPrevious = size - k;
        for (std::uint32_t i = first; i < end; ++i) {
            S::store(line, i, divide(S::load(previous, i) * weightPrevious + S::load(current, i) * k));
        }
    }
}

template <class S>
inline void blendColumns(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                         std::uint32_t lineBytes, std::uint32_t d, std::uint32_t first, std::uint32_t end) {
    if (d == 0 || first >= end) return;
    constexpr std::uint32_t kLargestSample = S::kBytes == 1 ? 0xFF : 0xFFFF;
    withDivider(d + 1, kLargestSample * (d + 1), [&](auto divide) {
        blendColumnsWith<S>(group, previous, current, lineBytes, d, first, end, divide);
    });
}

}  // namespace quillon::kernels
