// A scan as a host has decided it, and the attribute block it makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quillon.h"

namespace quillon::host {

enum class ScanMode { Color, Gray, Lineart, Halftone };

struct ScanPlan {
    ScanMode mode = ScanMode::Gray;
    unsigned scannerBits = 8;   // bitsPerSample asked of the driver: 1, 8, 10 or 12
    unsigned fileDepth = 8;     // 1, 8 or 16 bits per sample in the file
    bool scaleSamples = false;  // wide samples scaled to the full 16 bits
    unsigned resolution = 0;
    std::uint16_t windowLeft = 0, windowTop = 0, windowWidth = 0, windowHeight = 0;  // thousandths
    std::uint16_t halftoneKind = 0, halftoneIndex = 0;
    std::vector<std::uint8_t> customPattern;  // n x n, row after row
    std::uint16_t customPatternSize = 0;
    std::vector<std::uint8_t> toneTable;  // the rows as the driver reads them; empty: none
    std::uint16_t toneTableSize = 0;      // QUILLON_TONE_TABLE_* code
    std::array<std::int32_t, 3> contrast{}, brightness{}, exposure{};  // lists A, B, C
    std::array<std::uint8_t, 18> toneLevels{};
    std::uint16_t toneLevelFlags = 0;  // QUILLON_TONE_SHADOW | _MIDPOINT | _HIGHLIGHT
    std::vector<std::string> notices;  // what was adjusted (a length clipped to the bed)

    bool colour() const { return mode == ScanMode::Color; }
    bool bilevel() const { return mode == ScanMode::Lineart || mode == ScanMode::Halftone; }
};

// The threshold of the driver's plain bi-level mode.
inline constexpr std::int32_t kPlainThreshold = 128;

// A bi-level plan's threshold: the plain mode at kPlainThreshold, any other as a halftone
// pattern of one cell holding it.
void setThreshold(ScanPlan& plan, std::uint8_t threshold);

// Writes the plan into a block that holds the driver's defaults. The block points into the
// plan, which must outlive the scan.
void applyPlan(const ScanPlan& plan, QuillonScanAttributeBlock& block);

}  // namespace quillon::host
