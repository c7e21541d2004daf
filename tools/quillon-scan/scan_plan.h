// The user's options checked against the scanner's offer and turned into a scan request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "quillon.h"
#include "scanner_caps.h"

namespace quillon::tool {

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
    std::array<std::int32_t, 3> contrast{}, brightness{}, exposure{};
    std::array<std::uint8_t, 18> toneLevels{};
    std::uint16_t toneLevelFlags = 0;  // QUILLON_TONE_SHADOW | _MIDPOINT | _HIGHLIGHT
    std::vector<std::string> notices;  // what was adjusted (a length clipped to the bed)

    bool colour() const { return mode == ScanMode::Color; }
    bool bilevel() const { return mode == ScanMode::Lineart || mode == ScanMode::Halftone; }
};

// Checks every option against `caps`; on failure returns false with a message that says
// what is allowed.
bool makePlan(const ToolOptions& options, const ScannerCaps& caps, ScanPlan& plan, std::string& error);

// Writes the plan into a block that holds the driver's defaults. The block points into the
// plan, which must outlive the scan.
void applyPlan(const ScanPlan& plan, QuillonScanAttributeBlock& block);

// Pixels across one bi-level line of a scan of this plan, as the driver and scanner form it.
std::uint32_t expectedPixelsAcross(const ScanPlan& plan, const ScannerCaps& caps);

// The resolution the scan's pixels really have, across and down: the scanner's own is set in
// whole percent of its base resolution and the driver adjusts some requests (100 dpi gives
// 99), so it can differ from the one asked. Worked out as the driver and scanner form it and
// checked against the pass's geometry over the area scanned; where they disagree, the
// geometry decides.
struct Resolution {
    std::uint32_t across = 0, down = 0;
};
Resolution trueResolution(const ScanPlan& plan, const ScannerCaps& caps, std::uint32_t pixelsAcross,
                          std::uint32_t lines);

}  // namespace quillon::tool
