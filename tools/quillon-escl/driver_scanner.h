// The scanner behind the driver's six exports, offered in eSCL's terms: the offer is read once
// at start from what the driver reports, jobs become scan plans with the tool's rules, and
// images are made by the tool's own writers.
#pragma once

#include <string>

#include "scan_plan.h"
#include "scanner.h"
#include "scanner_caps.h"

namespace quillon::escl {

class DriverScanner final : public Scanner {
public:
    // Configures the emulated scanner with `emulatorSettings` (its settings text) and
    // identifies it; false with the reason when either fails.
    bool open(const std::string& emulatorSettings, std::string& error);

    const ScannerOffer& offer() const override { return offer_; }
    std::string check(const JobSettings& settings) const override;
    ScanResult scan(const JobSettings& settings, std::FILE* out, const ScanObserver& observer) override;

    const tool::ScannerCaps& caps() const { return caps_; }

private:
    bool plan(const JobSettings& settings, tool::ScanPlan& plan, std::string& error) const;

    tool::ScannerCaps caps_;
    ScannerOffer offer_;
};

// The offer as eSCL states it, from the driver's report: lengths in three-hundredths of an
// inch, the resolutions quillon-scan -A lists, brightness and contrast as the value lists B
// and A run. The UUID is derived from the scanner's identity, so it stays across restarts.
ScannerOffer offerFromCaps(const tool::ScannerCaps& caps);

// The tool's options for a job: what quillon-scan would be given on its command line.
tool::ToolOptions toolOptions(const JobSettings& settings);

}  // namespace quillon::escl
