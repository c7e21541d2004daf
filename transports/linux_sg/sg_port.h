// The SCSI generic driver: commands through SG_IO on the scanners sysfs lists (os_scsi).
#pragma once

#include "core/scsi_port.h"
#include "scsi_scanners.h"

namespace quillon::transports::linux_sg {

class SgPort final : public ScsiPort {
public:
    ~SgPort() override { close(); }
    std::vector<ScannerEntry> listScanners() override { return os_scsi::listScanners(); }
    bool open(const std::string& path, std::string& reason) override;
    std::uint32_t maxTransfer() override { return maxTransfer_; }
    Outcome execute(const Request& request) override;
    void close() override;

private:
    int fd_ = -1;
    std::uint32_t maxTransfer_ = 0;
};

}  // namespace quillon::transports::linux_sg
