// The built-in halftone threshold patterns and the single fixed threshold.
#pragma once

#include <cstdint>

namespace quillon {

inline constexpr int kBuiltInPatternCount = 12;

extern const std::uint8_t singleThresholdPattern[1];  // 128, side 1
extern const std::uint16_t patternSizeTable[kBuiltInPatternCount];
extern const std::uint8_t* const builtInPatternPointers[kBuiltInPatternCount];

// Twelve pairs {pattern number, size code n*16+n}, as the capability report lists them.
extern const std::uint8_t builtInHalftoneList[2 * kBuiltInPatternCount];

}  // namespace quillon
