// Windows: scanners bound to the system's scanner driver (\\.\ScannerN, IOCTL_SCSISCAN_CMD),
// and, where that driver has none, SCSI pass-through on the adapter
// (\\.\ScsiN: with path, target and LUN, IOCTL_SCSI_PASS_THROUGH_DIRECT; administrator
// rights). Pass-through devices are named \\.\ScsiN:P:T:L.
#pragma once

#include <windows.h>

#include "core/scsi_port.h"
#include "scsi_scanners.h"

namespace quillon::transports::windows_scsi {

class WindowsScsiPort final : public ScsiPort {
public:
    ~WindowsScsiPort() override { close(); }
    std::vector<ScannerEntry> listScanners() override { return os_scsi::listScanners(); }
    bool open(const std::string& path, std::string& reason) override;
    std::uint32_t maxTransfer() override { return maxTransfer_; }
    Outcome execute(const Request& request) override;
    void close() override;

private:
    Outcome executeScannerDriver(const Request& request);
    Outcome executePassThrough(const Request& request);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool passThrough_ = false;
    UCHAR pathId_ = 0, targetId_ = 0, lun_ = 0;
    ULONG timeoutSeconds_ = 0;  // the scanner driver's, as last set
    std::uint32_t maxTransfer_ = 0;
};

}  // namespace quillon::transports::windows_scsi
