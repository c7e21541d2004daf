// Who the device says it is (its inquiry data) and the optics behind it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace talvex {

inline constexpr std::size_t kInquiryLength = 96;

struct Identity {
    std::uint8_t deviceType = 6;  // scanner
    std::uint8_t modelCode = 0x50;
    std::string vendor;    // bytes 8-15, blank-padded
    std::string product;   // bytes 16-31
    std::string revision;  // bytes 32-35, e.g. "1.00"
    std::uint8_t byte57 = 0, byte58 = 0, byte63 = 0, byte65 = 0, byte66 = 0, byte67 = 0, byte71 = 0;

    bool extendedSettingsAnnounced() const { return byte71 == 1; }
    bool scanOptionsAnnounced() const { return (byte63 & 0x02) != 0; }
};

// The scanning hardware of a class: sensor across at the base resolution, motor down at up to
// twice that; the bed in pixels at the base resolution.
struct Optics {
    std::uint16_t baseResolution = 300;
    std::uint16_t bedColumns = 2550;
    std::uint16_t bedLines = 4050;
};

// 300 for the codes 0x50 and 0x64, 600 for 0x57, 0 for any other code.
int classOfModel(std::uint8_t modelCode);
Optics opticsOfClass(int deviceClass);
// The identity an emulated model has unless the settings say otherwise.
Identity defaultIdentity(std::uint8_t modelCode, int deviceClass);

std::array<std::uint8_t, kInquiryLength> inquiryData(const Identity& identity);

}  // namespace talvex
