// What a transport needs of one operating system: the scanners it can see, and one device
// opened for exclusive use that executes requests. Each OS folder implements it; the tests
// put a model of their own behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scsi_request.h"
#include "scsi_scanners.h"

namespace quillon::transports {

using os_scsi::ScannerEntry;

class ScsiPort {
public:
    virtual ~ScsiPort() = default;
    // Every device of SCSI type 6 (scanner) the system lists, in its own order.
    virtual std::vector<ScannerEntry> listScanners() = 0;
    // Opens the device for this process alone; false with the reason (in use, no permission).
    virtual bool open(const std::string& path, std::string& reason) = 0;
    // The largest data phase one request may carry on the open device.
    virtual std::uint32_t maxTransfer() = 0;
    virtual Outcome execute(const Request& request) = 0;
    virtual void close() = 0;
};

}  // namespace quillon::transports
