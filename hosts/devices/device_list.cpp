#include "devices/device_list.h"

#include "devices/emulated_device.h"
#include "devices/scsi_devices.h"

namespace quillon::host {

std::vector<DeviceEntry> DeviceList::devices() {
    std::vector<DeviceEntry> all;
    for (auto& source : sources_)
        for (DeviceEntry& entry : source->find()) all.push_back(std::move(entry));
    return all;
}

std::unique_ptr<Device> DeviceList::open(const std::string& name, std::string& error) {
    std::string known;
    for (auto& source : sources_) {
        for (const DeviceEntry& entry : source->find()) {
            if (name.empty() || entry.name == name) return source->open(entry, error);
            known += (known.empty() ? "" : ", ") + entry.name;
        }
    }
    error = name.empty() ? std::string("no scanner was found")
                         : "no scanner is named " + name +
                               (known.empty() ? ": none was found" : "; there are " + known);
    return nullptr;
}

DeviceList standardDevices() {
    DeviceList list;
    // The emulator is its one device. Beside any other transport (a SCSI one of ours) the
    // devices are the scanners the system shows; where it shows none, the transport is the
    // one device it attaches in its own way.
    if (!emulatorLoaded() && systemHasScanners())
        list.add(scsiDevices());
    else
        list.add(emulatedDevices());
    return list;
}

}  // namespace quillon::host
