// The scanners a host can reach, by name. Each transport registers a source that finds its
// devices; a host lists them all and opens one by its name.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillon::host {

struct DeviceEntry {
    std::string name;  // what a host is given to pick it: "quillon:emulator"
    std::string vendor, model, type;
};

class EmulatorControls;

// A device a host has picked; the driver then reaches it through its transport.
class Device {
public:
    virtual ~Device() = default;
    virtual const DeviceEntry& entry() const = 0;
    // The emulated scanner's own settings and answers; null for a real scanner.
    virtual EmulatorControls* emulator() { return nullptr; }
};

// One transport's devices.
class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    virtual std::vector<DeviceEntry> find() = 0;
    // One of the entries find() gave; null with the reason in `error`.
    virtual std::unique_ptr<Device> open(const DeviceEntry& entry, std::string& error) = 0;
};

class DeviceList {
public:
    void add(std::unique_ptr<DeviceSource> source) { sources_.push_back(std::move(source)); }
    // Every source's devices, in the order the sources were added.
    std::vector<DeviceEntry> devices();
    // The device of that name; an empty name is the first device found. Null with a message
    // that names the devices there are.
    std::unique_ptr<Device> open(const std::string& name, std::string& error);

private:
    std::vector<std::unique_ptr<DeviceSource>> sources_;
};

// The list with every transport this build has.
DeviceList standardDevices();

}  // namespace quillon::host
