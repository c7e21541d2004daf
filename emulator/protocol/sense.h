// The device's sense data: a class byte (0x80 to 0x84) and two bytes of detail bits. Every
// check condition the device raises by itself is one of the named answers below; faults
// may inject any bytes.
#pragma once

#include <cstdint>

namespace talvex {

struct Sense {
    std::uint8_t classByte = 0;
    std::uint8_t detail1 = 0;
    std::uint8_t detail2 = 0;
    friend bool operator==(const Sense&, const Sense&) = default;
};

namespace sense {
// Nothing to report: what REQUEST SENSE returns when no check condition is pending.
inline constexpr Sense kNone{0x00, 0x00, 0x00};
// Class 0x81, not ready.
inline constexpr Sense kWarmingUp{0x81, 0x01, 0x00};     // the lamp is still warming up
inline constexpr Sense kDataNotReady{0x81, 0x02, 0x00};  // READ before the data are ready
// Class 0x82, illegal request.
inline constexpr Sense kInvalidOpcode{0x82, 0x01, 0x00};        // unknown or unannounced command
inline constexpr Sense kInvalidCommandField{0x82, 0x02, 0x00};  // a command byte is wrong
inline constexpr Sense kLengthMismatch{0x82, 0x04, 0x00};       // list or data length wrong
inline constexpr Sense kInvalidParameter{0x82, 0x10, 0x00};     // a field of the parameter list is wrong
inline constexpr Sense kOutOfSequence{0x82, 0x20, 0x00};        // the command cannot come now
inline constexpr Sense kReadPastEnd{0x82, 0x40, 0x00};          // READ beyond the scan's last line
inline constexpr Sense kCannotDo{0x82, 0x00, 0x01};             // valid fields the device cannot combine
}  // namespace sense

// A short description for the trace, or null for bytes the device never raises itself.
const char* describeSense(const Sense& sense);

}  // namespace talvex
