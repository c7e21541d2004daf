// The scanner behind the driver's six exports, offered in eSCL's terms through the host
// layer: the offer read once at start, each job planned as quillon-scan plans it, driven by
// the host layer's scan session into its writers.
#pragma once

#include <memory>
#include <string>

#include "devices/device_list.h"
#include "offer/scanner_offer.h"
#include "scanner.h"

namespace quillon::escl {

class DriverScanner final : public Scanner {
public:
    // Opens the device of that name (empty: the first found), gives an emulated one its
    // settings text, and identifies the scanner; false with the reason.
    bool open(const std::string& device, const std::string& emulatorSettings, std::string& error);

    const ScannerOffer& offer() const override { return offer_; }
    std::string check(const JobSettings& settings) const override;
    ScanResult scan(const JobSettings& settings, std::FILE* out, const ScanObserver& observer) override;

    const host::ScannerOffer& hostOffer() const { return host_; }

private:
    std::unique_ptr<host::Device> device_;
    host::ScannerOffer host_;
    ScannerOffer offer_;
};

// The offer as eSCL states it: lengths in three-hundredths of an inch, the resolutions the
// host layer reads (those quillon-scan -A lists), brightness and contrast as the value lists
// B and A run. The UUID is derived from the scanner's identity, so it stays across restarts.
ScannerOffer esclOffer(const host::ScannerOffer& offer, const host::DeviceEntry& device);

}  // namespace quillon::escl
