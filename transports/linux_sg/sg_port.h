// The SCSI generic driver: scanners found in /sys/class/scsi_generic, commands through SG_IO.
#pragma once

#include "core/scsi_port.h"

namespace quillon::transports::linux_sg {

// Every /sys/class/scsi_generic/sgN whose device type is 6, by N; vendor, model and revision
// from sysfs, adapter and target from the device's H:C:T:L.
std::vector<ScannerEntry> listScanners();

class SgPort final : public ScsiPort {
public:
    ~SgPort() override { close(); }
    std::vector<ScannerEntry> listScanners() override { return linux_sg::listScanners(); }
    bool open(const std::string& path, std::string& reason) override;
    std::uint32_t maxTransfer() override { return maxTransfer_; }
    Outcome execute(const Request& request) override;
    void close() override;

private:
    int fd_ = -1;
    std::uint32_t maxTransfer_ = 0;
};

}  // namespace quillon::transports::linux_sg
