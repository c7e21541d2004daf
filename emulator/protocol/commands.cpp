#include "commands.h"

#include <cctype>
#include <string>

namespace talvex {

namespace {
struct Named {
    std::uint8_t opcode;
    const char* name;
};
constexpr Named kCommands[] = {
    {op::kTestUnitReady, "TEST_UNIT_READY"},
    {op::kRequestSense, "REQUEST_SENSE"},
    {op::kSetWindow, "SET_WINDOW"},
    {op::kRead, "READ"},
    {op::kDataStatus, "DATA_STATUS"},
    {op::kScanOptions, "SCAN_OPTIONS"},
    {op::kInquiry, "INQUIRY"},
    {op::kModeSelect, "MODE_SELECT"},
    {op::kExtendedSettings, "EXTENDED_SETTINGS"},
    {op::kScan, "SCAN"},
    {op::kSendToneTable, "SEND_TONE_TABLE"},
};
}  // namespace

const char* commandName(std::uint8_t opcode) {
    for (const Named& c : kCommands)
        if (c.opcode == opcode) return c.name;
    return nullptr;
}

int commandFromName(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned value = 0;
        for (char ch : text.substr(2)) {
            if (!std::isxdigit(static_cast<unsigned char>(ch))) return -1;
            value = value * 16 +
                    (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10);
            if (value > 0xFF) return -1;
        }
        return static_cast<int>(value);
    }
    std::string normal;
    for (char ch : text)
        normal +=
            (ch == '-' || ch == ' ') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const Named& c : kCommands)
        if (normal == c.name) return c.opcode;
    return -1;
}

}  // namespace talvex
