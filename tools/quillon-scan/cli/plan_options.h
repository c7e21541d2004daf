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

}  // namespace quillon::tool
