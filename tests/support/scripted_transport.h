// A transport double: records every command with its data and answers from a script.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transport_backend.h"

namespace quillon::test {

class VirtualClock;

struct RecordedCommand {
    std::vector<std::uint8_t> bytes;  // commandLength bytes
    std::uint16_t timeoutSeconds = 0;
    std::uint32_t inLength = 0;
    std::uint32_t outLength = 0;
    std::vector<std::uint8_t> outData;  // what the library sent
    std::uint32_t tick = 0;             // virtual time when it was sent (0 without a clock)
    std::uint8_t opcode() const { return bytes.empty() ? 0 : bytes[0]; }
};

struct Reply {
    std::uint32_t result = 0;
    std::vector<std::uint8_t> data;  // copied into the in buffer, at most its length
};

class ScriptedTransport : public TransportBackend {
public:
    explicit ScriptedTransport(VirtualClock* clock = nullptr);  // installs itself
    ~ScriptedTransport() override;

    // Replies for one opcode are used in order; once used up, the opcode's default applies
    // (result 0 and no data unless set).
    void queue(std::uint8_t opcode, Reply reply);
    void queueRepeated(std::uint8_t opcode, Reply reply, int times);
    void setDefault(std::uint8_t opcode, Reply reply);

    std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase& out) override;
    std::uint32_t attach(const std::uint16_t words[4]) override;

    std::vector<RecordedCommand> commands;
    std::vector<std::array<std::uint16_t, 4>> attaches;
    std::uint32_t msPerCommand = 0;  // virtual time each command takes
    // Consulted before the queued replies; an empty answer falls through to them.
    std::function<std::optional<Reply>(const RecordedCommand&)> responder;

    std::vector<RecordedCommand> withOpcode(std::uint8_t opcode) const;
    std::vector<std::uint8_t> opcodes() const;

private:
    VirtualClock* clock_;
    std::map<std::uint8_t, std::deque<Reply>> queued_;
    std::map<std::uint8_t, Reply> defaults_;
};

// 96 bytes of inquiry data with the fields the library reads.
struct InquiryFields {
    std::uint8_t deviceType = 6;
    std::string revision = "1.00";  // bytes 32 to 35
    std::uint8_t features = 0;      // byte 57
    std::uint8_t halftone = 0;      // byte 58
    std::uint8_t modelCode = 0x50;  // byte 62
    std::uint8_t options = 0;       // byte 63
    std::uint8_t toneA = 0;         // byte 65
    std::uint8_t toneInfo = 0;      // byte 66
    std::uint8_t modeExtra = 0;     // byte 67
    std::uint8_t extended = 0;      // byte 71
};
std::vector<std::uint8_t> inquiryData(const InquiryFields& fields);

// Sense bytes in the scanner's class format.
std::vector<std::uint8_t> senseData(std::uint8_t classByte, std::uint8_t detail1 = 0,
                                    std::uint8_t detail2 = 0);

// Opcodes, for readable scripts.
inline constexpr std::uint8_t OP_TEST_UNIT_READY = 0x00;
inline constexpr std::uint8_t OP_REQUEST_SENSE = 0x03;
inline constexpr std::uint8_t OP_SET_WINDOW = 0x04;
inline constexpr std::uint8_t OP_READ = 0x08;
inline constexpr std::uint8_t OP_DATA_STATUS = 0x0F;
inline constexpr std::uint8_t OP_SCAN_OPTIONS = 0x10;
inline constexpr std::uint8_t OP_INQUIRY = 0x12;
inline constexpr std::uint8_t OP_MODE_SELECT = 0x15;
inline constexpr std::uint8_t OP_EXTENDED_SETTINGS = 0x16;
inline constexpr std::uint8_t OP_SCAN = 0x1B;
inline constexpr std::uint8_t OP_SEND_TONE_TABLE = 0x55;

}  // namespace quillon::test
