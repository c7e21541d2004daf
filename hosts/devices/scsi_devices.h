// The real scanners a SCSI transport lists by name (quillon:sg:/dev/sg3), when the loaded
// TALVEX32 is one that can (it exports talvexListDevices). Opening one names it to the
// transport (TALVEX_DEVICE), which attaches it at the next vInitializeScanner.
#pragma once

#include <memory>

#include "devices/device_list.h"

namespace quillon::host {

std::unique_ptr<DeviceSource> scsiDevices();

// Whether the loaded transport lists its scanners itself.
bool transportListsDevices();

}  // namespace quillon::host
