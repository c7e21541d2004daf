// The scanner behind the TALVEX32 transport the driver has loaded: the emulated one when the
// transport exports the emulator's functions by name, else whatever that transport attaches.
// The device layer is the one place that tells the two apart.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "quillon.h"

namespace quillon::host {

inline constexpr const char* kEmulatorDeviceName = "quillon:emulator";
// A transport without the emulator's functions (a real one, exporting ordinals 2 and 3 only).
inline constexpr const char* kTransportDeviceName = "quillon:talvex32";

// The emulator's functions beyond the transport's two, each looked up once at run time; one
// the transport lacks switches off only what needs it.
class EmulatorControls {
public:
    EmulatorControls();

    // Applies a settings text (docs/emulator.md); false with the emulator's reason. Without
    // talvexConfigure nothing is applied and this says so.
    bool configure(const std::string& settings, std::string& error);
    bool canConfigure() const { return configure_ != nullptr; }
    // The settings' help text; empty when the transport has none.
    std::string settingsHelp() const;
    // The scanner's own model code (inquiry byte 62); 0 when unknown.
    unsigned modelCode() const;
    // Whether the scanner makes 10- and 12-bit samples (false when the transport cannot say).
    bool takesWideSamples() const;
    // Why a write of the trace failed ("" when none has, or the transport keeps no trace).
    std::string traceError() const;
    // The functions the transport lacks, by name, for a host's verbose note.
    const std::vector<std::string>& missing() const { return missing_; }

private:
    // stdcall, as the transport's entry points are.
    using Configure = int(QUILLON_CALL*)(const char*);
    using Text = const char*(QUILLON_CALL*)();
    using Number = int(QUILLON_CALL*)();

    std::vector<std::string> missing_;  // first: the lookups below fill it as they are made
    Configure configure_ = nullptr;
    Text lastError_ = nullptr, settingsHelp_ = nullptr;
    Number takesWideSamples_ = nullptr, modelCode_ = nullptr;
    Text traceError_ = nullptr;
};

// Whether the loaded transport is the emulator (it exports talvexConfigure).
bool emulatorLoaded();

// The source of the loaded transport's device.
std::unique_ptr<DeviceSource> emulatedDevices();

}  // namespace quillon::host
