// The bytes of the scanner's 96-byte inquiry data that the library reads.
#pragma once

#include <cstddef>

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

}  // namespace quillon::inquiry
