/*
 * Looks up the loaded transport's optional functions by name and wraps them so that a host can
 * call each one whether or not it exists. The constructor keeps every result as a pointer that may
 * be null, and the wrappers test that pointer and fall back to an error, an empty string, 0 or
 * false. The presence of talvexConfigure also decides which single entry the source lists.
 */
#include "devices/emulated_device.h"

#include <exception>

#include "platform/transport_functions.h"

namespace quillon::host {

namespace {

// The cast is unchecked, so Call has to match the exported function's signature and calling
// convention exactly. A name that is not found yields null and is added to `missing`.
template <class Call>
Call find(const char* name, std::vector<std::string>& missing) {
    void* address = transportFunction(name);
    if (address == nullptr) missing.emplace_back(name);
    return reinterpret_cast<Call>(address);
}

class LoadedTransport : public Device {
public:
    explicit LoadedTransport(DeviceEntry entry, std::unique_ptr<EmulatorControls> controls)
        : entry_(std::move(entry)), controls_(std::move(controls)) {}
    const DeviceEntry& entry() const override { return entry_; }
    // Not null even when the transport lacks all the functions; canConfigure() tells whether
    // settings can be applied. The device keeps ownership.
    EmulatorControls* emulator() override { return controls_.get(); }

private:
    DeviceEntry entry_;
    std::unique_ptr<EmulatorControls> controls_;
};

class LoadedTransportSource : public DeviceSource {
public:
    std::vector<DeviceEntry> find() override {
        if (emulatorLoaded()) return {{kEmulatorDeviceName, "Quillon", "emulator", "flatbed scanner"}};
        return {{kTransportDeviceName, "TALVEX32", "transport", "flatbed scanner"}};
    }
    std::unique_ptr<Device> open(const DeviceEntry& entry, std::string&) override {
        // The emulator's controls also stand for a transport that has only some of them.
        return std::make_unique<LoadedTransport>(entry, std::make_unique<EmulatorControls>());
    }
};

}  // namespace

// Members are initialised in their declaration order, so missing_ must stay declared before the
// pointers, or find() would append to a vector not yet constructed.
EmulatorControls::EmulatorControls()
    : configure_(find<Configure>("talvexConfigure", missing_)),
      lastError_(find<Text>("talvexLastError", missing_)),
      settingsHelp_(find<Text>("talvexSettingsHelp", missing_)),
      takesWideSamples_(find<Number>("talvexTakesWideSamples", missing_)),
      modelCode_(find<Number>("talvexModelCode", missing_)),
      traceError_(find<Text>("talvexTraceError", missing_)) {}

bool EmulatorControls::configure(const std::string& settings, std::string& error) {
    if (configure_ == nullptr) {
        error = "the transport takes no emulator settings (it has no talvexConfigure)";
        return false;
    }
    // Starts as a failure, because a throwing call never assigns it.
    int result = 1;
    std::string why;
    // Nothing the emulator throws may cross into the host.
    try {
        result = configure_(settings.c_str());
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "an unexpected failure";
    }
    if (result == 0) return true;
    // An exception's own text wins; the transport's last error is asked for only when there is
    // none.
    if (why.empty()) {
        const char* last = lastError_ != nullptr ? lastError_() : nullptr;
        why = last != nullptr && *last != '\0' ? last : "no reason given";
    }
    error = why;
    return false;
}

std::string EmulatorControls::traceError() const {
    const char* why = traceError_ != nullptr ? traceError_() : nullptr;
    return why != nullptr ? why : "";
}

std::string EmulatorControls::settingsHelp() const {
    const char* help = settingsHelp_ != nullptr ? settingsHelp_() : nullptr;
    return help != nullptr ? help : "";
}

unsigned EmulatorControls::modelCode() const {
    return modelCode_ != nullptr ? static_cast<unsigned>(modelCode_()) : 0;
}

bool EmulatorControls::takesWideSamples() const {
    return takesWideSamples_ != nullptr && takesWideSamples_() != 0;
}

bool emulatorLoaded() { return transportFunction("talvexConfigure") != nullptr; }

std::unique_ptr<DeviceSource> emulatedDevices() { return std::make_unique<LoadedTransportSource>(); }

}  // namespace quillon::host
