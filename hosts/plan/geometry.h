// What a request really gives: the resolution of its pixels and the width of a bi-level line,
// worked out as the driver and the scanner form them.
#pragma once

#include <cstdint>

#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"

namespace quillon::host {

// Base-resolution pixels a window covers along one edge: its last pixel (clipped to the bed)
// plus the first, as the scanner counts them. `size` and `limit` in thousandths of an inch.
std::uint32_t spanScanned(std::uint16_t size, std::uint16_t limit, std::uint32_t base);

// The resolution the driver and the scanner make of the one asked: the driver turns 100, 200,
// 400 and 800 into 99, 201, 402 and 804; above the base resolution lines are widened or
// blended to exactly that; at or below it the scanner sets whole percent of its base.
std::uint32_t effectiveResolution(std::uint32_t asked, std::uint32_t base);

// The resolution of `pixels` along one edge: `expected` when the geometry bears it out, else
// what the pixels over the scanned span give.
std::uint32_t resolutionAlong(std::uint32_t pixels, std::uint32_t span, std::uint32_t base,
                              std::uint32_t expected);

// Pixels across one bi-level line of the plan (a bi-level line reports only its bytes); the
// caller checks it against the byte count. 0 when the offer has no base resolution.
std::uint32_t expectedPixelsAcross(const ScanPlan& plan, const ScannerOffer& offer);

// The resolution the scan's pixels really have, across and down, checked against the pass's
// geometry over the area scanned; where they disagree, the geometry decides.
struct Resolution {
    std::uint32_t across = 0, down = 0;
};
Resolution trueResolution(const ScanPlan& plan, const ScannerOffer& offer, std::uint32_t pixelsAcross,
                          std::uint32_t lines);

}  // namespace quillon::host
