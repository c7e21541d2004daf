// Pass construction: what a SCAN's start byte, the mode page, the window and the extended
// settings and tone tables in force make of the pass the device then carries out.
#pragma once

#include <cstdint>
#include <string>

#include "identity.h"
#include "page/pass.h"
#include "parameter_lists.h"
#include "sense.h"

namespace talvex {

// Start-byte bits of SCAN.
namespace start {
inline constexpr std::uint8_t kStop = 0x40;  // the whole byte: stop scanning
inline constexpr std::uint8_t kGo = 0x01;    // must be set
inline constexpr std::uint8_t kMustBeClear = 0x02;
inline constexpr std::uint8_t kChannelShift = 3, kChannelMask = 0x03;
inline constexpr std::uint8_t kGrey = 0x40;           // clear: the device's own bi-level output
inline constexpr std::uint8_t kInterpolation = 0x80;  // only with kGrey
}  // namespace start

// Whether a start byte (other than a stop) is well formed.
bool validStartByte(std::uint8_t startByte);

struct PassRequest {
    std::uint8_t startByte = 0;
    const ModePage* mode = nullptr;
    const Window* window = nullptr;
    Optics optics;
    std::uint8_t sampleBits = 8;       // from the extended settings, when announced
    const ToneTable* tones = nullptr;  // channel select 0 to 3
};

// Resolutions and size of a pass. Without the interpolation bits the device scans at
// `resolution` both ways; with them across at the base resolution and down at twice
// `resolution`. The counts truncate: width = columns * Rx / base, lines = rows * Ry / base.
void setGeometry(PassParameters& pass, std::uint16_t resolution, bool interpolationBits);

// The pass of a valid start byte over a mode page and a window; sense::kNone, or the sense
// to refuse the SCAN with. `note` as for the parameter lists.
Sense buildPass(const PassRequest& request, PassParameters& out, std::string* note);

}  // namespace talvex
