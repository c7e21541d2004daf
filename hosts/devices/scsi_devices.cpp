#include "devices/scsi_devices.h"

#include <cstdlib>
#include <sstream>

#include "platform/transport_functions.h"
#include "quillon.h"

namespace quillon::host {

namespace {

using ListDevices = const char*(QUILLON_CALL*)();

ListDevices listFunction() { return reinterpret_cast<ListDevices>(transportFunction("talvexListDevices")); }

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
        ListDevices list = listFunction();
        const char* text = list != nullptr ? list() : nullptr;
        std::istringstream lines(text != nullptr ? text : "");
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            DeviceEntry e;
            if (!std::getline(fields, e.name, '\t') || e.name.empty()) continue;
            std::getline(fields, e.vendor, '\t');
            std::getline(fields, e.model, '\t');
            e.type = "flatbed scanner";
            entries.push_back(std::move(e));
        }
        return entries;
    }
    std::unique_ptr<Device> open(const DeviceEntry& entry, std::string&) override {
#if defined(_WIN32)
        _putenv_s("TALVEX_DEVICE", entry.name.c_str());
#else
        setenv("TALVEX_DEVICE", entry.name.c_str(), 1);
#endif
        return std::make_unique<ScsiDevice>(entry);
    }
};

}  // namespace

bool transportListsDevices() { return listFunction() != nullptr; }

std::unique_ptr<DeviceSource> scsiDevices() { return std::make_unique<ScsiDeviceSource>(); }

}  // namespace quillon::host
