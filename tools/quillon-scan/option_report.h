// -A: each option with its current value (the defaults, changed by the options given) and
// the values the scanner allows, as text for people or JSON for scripts.
#pragma once

#include <string>

#include "options.h"
#include "scan_plan.h"
#include "scanner_caps.h"

namespace quillon::tool {

std::string optionReport(const ScannerCaps& caps, const ScanPlan& plan, const ToolOptions& options);
std::string optionReportJson(const ScannerCaps& caps, const ScanPlan& plan, const ToolOptions& options);

}  // namespace quillon::tool
