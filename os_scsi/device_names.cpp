/*
 * Strips the platform's prefix from a device name: on Linux "quillon:sg:/dev/sg3" gives
 * "/dev/sg3", and an unprefixed name comes back unchanged.
 */
#include "scsi_scanners.h"

namespace quillon::os_scsi {

#if defined(_WIN32)
const char* const kDeviceNamePrefix = "quillon:scsi:";
#else
const char* const kDeviceNamePrefix = "quillon:sg:";
#endif

std::string devicePath(const std::string& name) {
    const std::string prefix = kDeviceNamePrefix;
    return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

}  // namespace quillon::os_scsi
