// The bytes of the scanner's 96-byte inquiry data that the library reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::inquiry {

inline constexpr std::size_t length = 96;
inline constexpr std::size_t deviceType = 0;  // 6: scanner
inline constexpr std::size_t revisionMajor = 32;
inline constexpr std::size_t revisionMinor1 = 34;
inline constexpr std::size_t revisionMinor2 = 35;
inline constexpr std::size_t features = 57;
inline constexpr std::size_t halftone = 58;
inline constexpr std::size_t modelCode = 62;
inline constexpr std::size_t options = 63;
inline constexpr std::size_t toneA = 65;
inline constexpr std::size_t toneInfo = 66;
inline constexpr std::size_t modeExtra = 67;
inline constexpr std::size_t extendedSettings = 71;

inline constexpr unsigned char kScannerDeviceType = 6;

// Bits of the features byte, each named by what it turns on in the capability report.
inline constexpr std::uint8_t kFeatureHalftoning = 0x01;      // halftoneBits 0x0001, featureBits 0x0001
inline constexpr std::uint8_t kFeatureBasic = 0x02;           // featureBits 0x0001
inline constexpr std::uint8_t kFeatureProfileValue = 0x04;    // featureBits = the profile's featureValue
inline constexpr std::uint8_t kFeatureColourChannels = 0x08;  // modeBits: the three channels
inline constexpr std::uint8_t kFeatureToneOption = 0x20;      // toneBits 0x0040
inline constexpr std::uint8_t kFeatureMode80 = 0x80;          // modeBits 0x0080

// Bits of the halftone byte.
inline constexpr std::uint8_t kHalftoneBuiltIn = 0x7F;  // any of them: the built-in patterns exist
inline constexpr std::uint8_t kHalftoneCustom = 0x80;   // the scanner takes a custom pattern

// Bits of the options byte. The two unit bits count only together.
inline constexpr std::uint8_t kOptionUnitLow = 0x01;
inline constexpr std::uint8_t kOptionScanOptions = 0x02;  // the scanner takes the scan options command
inline constexpr std::uint8_t kOptionUnitHigh = 0x04;
inline constexpr std::uint8_t kOptionUnit = kOptionUnitLow | kOptionUnitHigh;
inline constexpr std::uint8_t kOptionMono = 0x08;   // with the unit: the monochrome option
inline constexpr std::uint8_t kOptionOther = 0x40;  // reported only without the unit

}  // namespace quillon::inquiry
