// The SCSI scanners the operating system shows, found the way the system lists them, and the
// names hosts give them. The transports attach what this lists; hosts list the same devices
// by the same names, without loading anything of a transport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::os_scsi {

struct ScannerEntry {
    std::string path;  // what opens it: /dev/sg3, \\.\Scanner0, \\.\Scsi2:0:4:0
    std::string vendor, model, revision;
    std::uint16_t adapter = 0, target = 0;
};

// Every device of SCSI type 6 (scanner) the system lists, in its own order. Linux: each
// /sys/class/scsi_generic/sgN by N. Windows: the scanner driver's \\.\ScannerN, else the
// scanners the adapters \\.\Scsi0: to \\.\Scsi15: list (pass-through).
std::vector<ScannerEntry> listScanners();

// What comes before a path in a device name: "quillon:sg:" on Linux, "quillon:scsi:" on
// Windows.
extern const char* const kDeviceNamePrefix;

inline std::string deviceName(const ScannerEntry& scanner) { return kDeviceNamePrefix + scanner.path; }

// The path a device name stands for: the name without the prefix, or the name as it is.
std::string devicePath(const std::string& name);

}  // namespace quillon::os_scsi
