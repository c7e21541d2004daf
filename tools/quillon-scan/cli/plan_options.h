// The user's options checked against the scanner's offer and turned into a scan plan.
#pragma once

#include <string>

#include "cli/options.h"
#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"

namespace quillon::tool {

using host::ScannerOffer;
using host::ScanPlan;

// Checks every option against `caps`; on failure returns false with a message that says
// what is allowed.
bool makePlan(const ToolOptions& options, const ScannerOffer& caps, ScanPlan& plan, std::string& error);

// The lengths the area's checks accept, in millimetres to the hundredth (what -A reports): an
// edge leaves at least one pixel at the base resolution before the bed's end, a size is at
// least one pixel and reaches at most the bed's end. `limit` and `from` in thousandths.
struct LengthRange {
    double least = 0, most = 0;
};
LengthRange offsetRange(std::uint16_t limit, std::uint16_t base);
LengthRange sizeRange(std::uint16_t limit, std::uint16_t from, std::uint16_t base);

}  // namespace quillon::tool
