// A job's settings as a scan plan for the host layer, as quillon-scan would plan the same
// mode, resolution, area, brightness and contrast: so both write the same image.
#pragma once

#include <string>

#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"
#include "scanner.h"

namespace quillon::escl {

// False with the reason when the scanner cannot do the settings.
bool planJob(const JobSettings& settings, const host::ScannerOffer& offer, host::ScanPlan& plan,
             std::string& error);

// A length in three-hundredths of an inch in the plan's thousandths, rounded.
std::uint32_t thousandthsOf(std::uint32_t threeHundredths);

}  // namespace quillon::escl
