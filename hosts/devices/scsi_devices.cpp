/*
 * Lists the system's SCSI scanners as device entries and opens one by putting its name in the
 * process environment, so the device object itself holds only the entry and no handle.
 */
#include "devices/scsi_devices.h"

#include <cstdlib>

#include "scsi_scanners.h"

namespace quillon::host {

namespace {

class ScsiDevice : public Device {
public:
    explicit ScsiDevice(DeviceEntry entry) : entry_(std::move(entry)) {}
    const DeviceEntry& entry() const override { return entry_; }

private:
    DeviceEntry entry_;
};

class ScsiDeviceSource : public DeviceSource {
public:
    std::vector<DeviceEntry> find() override {
        std::vector<DeviceEntry> entries;
        for (const os_scsi::ScannerEntry& s : os_scsi::listScanners())
            entries.push_back({os_scsi::deviceName(s), s.vendor, s.model, "flatbed scanner"});
        return entries;
    }
    std::unique_ptr<Device> open(const DeviceEntry& entry, std::string&) override {
#if defined(_WIN32)
        _putenv_s("TALVEX_DEVICE", entry.name.c_str());
#else
        // The final 1 replaces a name left by an earlier open, so the device opened last is the
        // one named.
        setenv("TALVEX_DEVICE", entry.name.c_str(), 1);
#endif
        return std::make_unique<ScsiDevice>(entry);
    }
};

}  // namespace

// Lists the scanners afresh on each call, so the answer can differ from a later find().
bool systemHasScanners() { return !os_scsi::listScanners().empty(); }

std::unique_ptr<DeviceSource> scsiDevices() { return std::make_unique<ScsiDeviceSource>(); }

}  // namespace quillon::host
