// The scanner's offer in words, for -L and -A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "offer/scanner_offer.h"

namespace quillon::tool {

using host::ScannerOffer;

const char* modelClass(std::uint16_t modelId);
std::string revisionText(std::uint16_t revision);  // 0x0100 -> "1.00"
// A sorted list in runs: "3-96 (step 3), 100, 102-198 (step 3)".
std::string describeRuns(const std::vector<std::int64_t>& values);
std::string describeResolutions(const ScannerOffer& offer);
std::string identificationLine(const ScannerOffer& offer);
std::string capabilityReport(const ScannerOffer& offer);

}  // namespace quillon::tool
