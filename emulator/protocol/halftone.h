// The device's own numbered halftone patterns, 0 to 11, for the bi-level images it makes
// itself. A grey value below a pattern's entry gives a black pixel.
#pragma once

#include <cstdint>

namespace talvex {

inline constexpr int kBuiltInPatternCount = 12;

struct HalftonePattern {
    std::uint8_t side;
    const std::uint8_t* entries;  // side x side, row after row
};

HalftonePattern builtInPattern(int number);

}  // namespace talvex
