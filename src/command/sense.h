// The scanner's own sense format: a class byte 0x80-0x84 and two bytes of detail bits.
#pragma once

#include <cstdint>

namespace quillon {

// The statuses decoded from the scanner's sense data: a class (sense byte 0, 0x80 to 0x84)
// and within it the first detail bit of the table that is set (byte 1 or 2). Named by class,
// byte and bit, as include/quillon.h names them for hosts (QUILLON_SENSE_82_B1_01): the
// scanner gives them no meaning the driver relies on.
inline constexpr std::int32_t SENSE_80 = -1;
inline constexpr std::int32_t SENSE_81 = -2;  // class 0x81, no tested bit set
inline constexpr std::int32_t SENSE_82 = -3;
inline constexpr std::int32_t SENSE_83 = -4;
inline constexpr std::int32_t SENSE_84 = -5;
inline constexpr std::int32_t SENSE_UNKNOWN_CLASS = -6;  // sense byte 0 outside 0x80 to 0x84
inline constexpr std::int32_t SENSE_81_B1_01 = -100;
inline constexpr std::int32_t SENSE_81_B1_02 = -101;
inline constexpr std::int32_t SENSE_82_B1_01 = -200;
inline constexpr std::int32_t SENSE_82_B1_02 = -201;
inline constexpr std::int32_t SENSE_82_B1_04 = -202;
inline constexpr std::int32_t SENSE_82_B1_10 = -203;
inline constexpr std::int32_t SENSE_82_B1_20 = -204;
inline constexpr std::int32_t SENSE_82_B1_40 = -205;
inline constexpr std::int32_t SENSE_82_B1_80 = -206;
inline constexpr std::int32_t SENSE_82_B2_01 = -207;
inline constexpr std::int32_t SENSE_83_B1_01 = -300;
inline constexpr std::int32_t SENSE_83_B1_02 = -301;
inline constexpr std::int32_t SENSE_83_B1_04 = -302;
inline constexpr std::int32_t SENSE_83_B1_08 = -303;
inline constexpr std::int32_t SENSE_83_B1_10 = -304;
inline constexpr std::int32_t SENSE_83_B1_20 = -305;
inline constexpr std::int32_t SENSE_83_B1_40 = -306;
inline constexpr std::int32_t SENSE_83_B1_80 = -307;
inline constexpr std::int32_t SENSE_83_B2_01 = -308;
inline constexpr std::int32_t SENSE_83_B2_02 = -309;
inline constexpr std::int32_t SENSE_83_B2_04 = -310;
inline constexpr std::int32_t SENSE_83_B2_08 = -311;
inline constexpr std::int32_t SENSE_83_B2_10 = -312;
inline constexpr std::int32_t SENSE_84_B1_01 = -400;
inline constexpr std::int32_t SENSE_84_B1_04 = -401;

// Decodes three sense bytes into the status a host reads (always negative).
std::int32_t decodeSense(std::uint8_t classByte, std::uint8_t detail1, std::uint8_t detail2);

// Fetches the sense data with REQUEST SENSE and decodes them. When the request itself fails,
// its own failure is the status (docs/decisions.md): a transport failure -1004, the busy
// time-out -1009, a check condition SENSE_UNKNOWN_CLASS, other results passed on.
std::int32_t interpretSense();

}  // namespace quillon
