// The device's command set: opcodes, the names the trace and the fault settings use, and the
// rules every command of an opcode is checked against before its own handler runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace talvex {

namespace op {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kSetWindow = 0x04;
inline constexpr std::uint8_t kRead = 0x08;
inline constexpr std::uint8_t kDataStatus = 0x0F;
inline constexpr std::uint8_t kScanOptions = 0x10;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kModeSelect = 0x15;
inline constexpr std::uint8_t kExtendedSettings = 0x16;
inline constexpr std::uint8_t kScan = 0x1B;
inline constexpr std::uint8_t kSendToneTable = 0x55;
}  // namespace op

// Which inquiry announcement a command needs; unannounced, it is refused as unknown.
enum class Announcement : std::uint8_t { none, extendedSettings, scanOptions };

struct CommandRule {
    std::uint8_t opcode;
    const char* name;
    std::uint8_t length;          // command bytes: 6 below opcode 0x20, else 10
    std::uint16_t reservedBytes;  // bit i set: command byte i must be 0
    Announcement needs;
    bool duringWarmup;  // answered while the lamp warms up
};

// The rule of an opcode; null for opcodes the device does not know.
const CommandRule* commandRule(std::uint8_t opcode);
// "TEST_UNIT_READY" and so on; null for opcodes the device does not know.
const char* commandName(std::uint8_t opcode);
// Accepts the names above in any case, with '_', '-' or ' ' between words, and opcodes
// written as 0xNN. Returns -1 when the text names no command.
int commandFromName(std::string_view text);

}  // namespace talvex
