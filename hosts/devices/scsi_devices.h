// The real scanners the system shows (quillon:sg:/dev/sg3, quillon:scsi:\\.\Scanner0), listed
// by the same code the SCSI transports attach with (os_scsi). Opening one names it to the
// transport (TALVEX_DEVICE), which attaches it at the next vInitializeScanner.
#pragma once

#include <memory>

#include "devices/device_list.h"

namespace quillon::host {

std::unique_ptr<DeviceSource> scsiDevices();

// Whether the system shows any SCSI scanner.
bool systemHasScanners();

}  // namespace quillon::host
