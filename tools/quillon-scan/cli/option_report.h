// -A: each option with its current value (the defaults, changed by the options given) and
// the values the scanner allows, as text for people or JSON for scripts.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/scanner_report.h"
#include "plan/scan_plan.h"

namespace quillon::tool {

std::string optionReport(const ScannerOffer& caps, const ScanPlan& plan, const ToolOptions& options);
std::string optionReportJson(const ScannerOffer& caps, const ScanPlan& plan, const ToolOptions& options);

}  // namespace quillon::tool
