// The scanner's own sense format: a class byte 0x80-0x84 and two bytes of detail bits.
#pragma once

#include <cstdint>

namespace quillon {

// Decodes three sense bytes into the status a host reads (always negative).
std::int32_t decodeSense(std::uint8_t classByte, std::uint8_t detail1, std::uint8_t detail2);

// Fetches the sense data with REQUEST SENSE and decodes them. When the request itself fails,
// its own failure is the status (docs/decisions.md): a transport failure -1004, the busy
// time-out -1009, a check condition -6, other results passed on.
std::int32_t interpretSense();

}  // namespace quillon
