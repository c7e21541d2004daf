// Values and bits of the scan attribute block that the set-up steps decode.
#pragma once

#include <cstdint>

namespace quillon {

// Bits 0-3 of mode; any value not listed is a monochrome pass.
inline constexpr std::uint16_t MODE_MONO = 1;
inline constexpr std::uint16_t MODE_CHANNEL1 = 2;
inline constexpr std::uint16_t MODE_CHANNEL2 = 4;
inline constexpr std::uint16_t MODE_CHANNEL3 = 8;
inline constexpr std::uint16_t MODE_COLOUR_THREE_PASS = 14;
inline constexpr std::uint16_t MODE_NUMBER_MASK = 0x0F;
inline constexpr std::uint16_t MODE_BIT7 = 0x80;

inline constexpr std::uint16_t MODEFLAG_MONO_OPTION = 0x02;
inline constexpr std::uint16_t MODEFLAG_ALTERNATE_AREA = 0x04;

// halftoneKind; any other value selects the built-in pattern halftoneIndex.
inline constexpr std::uint16_t HALFTONE_THRESHOLD = 1;
inline constexpr std::uint16_t HALFTONE_CUSTOM = 4;
// The scanner's list length travels in one command byte and the side in four bits.
inline constexpr std::uint16_t kMaxCustomPatternSide = 15;

inline constexpr std::uint16_t TONE_SHADOW = 0x0001;
inline constexpr std::uint16_t TONE_MIDPOINT = 0x0002;
inline constexpr std::uint16_t TONE_HIGHLIGHT = 0x0004;
inline constexpr std::uint16_t TONE_TABLE = 0x0008;
inline constexpr std::uint16_t TONE_OPTION_02 = 0x0020;
inline constexpr std::uint16_t TONE_EXTENDED_03 = 0x0040;
inline constexpr std::uint16_t TONE_BIT7 = 0x0080;
inline constexpr std::uint16_t TONE_PAGE_CODE_2 = 0x0100;

// toneTableSize codes; any other value means 256 entries.
inline constexpr std::uint16_t TONE_TABLE_1024 = 4;
inline constexpr std::uint16_t TONE_TABLE_4096 = 16;

// passType, the channel a pass scans.
inline constexpr std::uint16_t PASS_MONO = 1;

}  // namespace quillon
