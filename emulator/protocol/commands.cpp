/*
 * Holds one constant table with a rule per known opcode and searches it linearly by opcode or by
 * name. Returned rules and names point into that table, so callers can keep them without owning
 * them. Text written as a hex opcode skips the table and may therefore give an opcode that has no
 * rule.
 */
#include "commands.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace talvex {

namespace {

// Bit i stands for command byte i, so bytes({1, 2, 3, 5}) gives 2 + 4 + 8 + 32 = 46.
constexpr std::uint16_t bytes(std::initializer_list<int> indices) {
    std::uint16_t mask = 0;
    for (int i : indices) mask = static_cast<std::uint16_t>(mask | (1u << i));
    return mask;
}

constexpr std::uint16_t kByte4Used = bytes({1, 2, 3, 5});  // byte 4 is the command's one field

// After the opcode, bytes left out of a mask are the ones a handler reads: READ leaves 3 and 4
// free for its line count.
constexpr CommandRule kCommands[] = {
    {op::kTestUnitReady, "TEST_UNIT_READY", 6, bytes({1, 2, 3, 4, 5}), Announcement::none, false},
    {op::kRequestSense, "REQUEST_SENSE", 6, kByte4Used, Announcement::none, true},
    {op::kSetWindow, "SET_WINDOW", 6, kByte4Used, Announcement::none, false},
    {op::kRead, "READ", 6, bytes({1, 2, 5}), Announcement::none, false},
    {op::kDataStatus, "DATA_STATUS", 6, kByte4Used, Announcement::none, false},
    {op::kScanOptions, "SCAN_OPTIONS", 6, kByte4Used, Announcement::scanOptions, false},
    {op::kInquiry, "INQUIRY", 6, kByte4Used, Announcement::none, true},
    {op::kModeSelect, "MODE_SELECT", 6, kByte4Used, Announcement::none, false},
    {op::kExtendedSettings, "EXTENDED_SETTINGS", 6, kByte4Used, Announcement::extendedSettings, false},
    {op::kScan, "SCAN", 6, kByte4Used, Announcement::none, false},
    {op::kSendToneTable, "SEND_TONE_TABLE", 10, bytes({1, 3, 4, 5, 6}), Announcement::none, false},
};

}  // namespace

const CommandRule* commandRule(std::uint8_t opcode) {
    for (const CommandRule& c : kCommands)
        if (c.opcode == opcode) return &c;
    return nullptr;
}

const char* commandName(std::uint8_t opcode) {
    const CommandRule* rule = commandRule(opcode);
    return rule != nullptr ? rule->name : nullptr;
}

int commandFromName(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned value = 0;
        for (char ch : text.substr(2)) {
            if (!std::isxdigit(static_cast<unsigned char>(ch))) return -1;
            value = value * 16 +
                    (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10);
            // Checking after each digit keeps value from overflowing on long text; 0x1B gives 1 *
            // 16 + 11 = 27.
            if (value > 0xFF) return -1;
        }
        return static_cast<int>(value);
    }
    std::string normal;
    for (char ch : text)
        normal +=
            (ch == '-' || ch == ' ') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const CommandRule& c : kCommands)
        if (normal == c.name) return c.opcode;
    return -1;
}

}  // namespace talvex
