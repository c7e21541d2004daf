/*
 * Keeps the writable command table, filled by loadCommandTable from a constant copy. The executor
 * hands a slot to the transport together with exchangePair or transferPair, which describe the
 * data to move. Commands using exchangePair share one buffer, so a reply must be read before the
 * next one overwrites it. Loading comes first, since until then the slots' byte pointers are null.
 */
#include "command/command_table.h"

#include <cstring>

namespace quillon {

CommandTable commandTable;
DataPhasePair exchangePair;
DataPhasePair transferPair;
std::uint8_t exchangeBuffer[kExchangeBufferSize];

namespace {

struct InitialSlot {
    std::uint16_t timeoutSeconds;
    std::uint16_t commandLength;
    std::uint8_t bytes[10];
};

// Rows are matched to enum Slot by position, so both must keep the same order: row 3 is SLOT_READ,
// 6 command bytes with a 30-second limit. Bytes that a 6-byte row leaves out are zero.
constexpr InitialSlot kInitialTable[kSlotCount] = {
    {10, 6, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // TEST UNIT READY
    {10, 6, {0x03, 0x00, 0x00, 0x00, 0x04, 0x00}},                           // REQUEST SENSE
    {10, 6, {0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // SET WINDOW
    {30, 6, {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // READ
    {60, 6, {0x0F, 0x00, 0x00, 0x00, 0x06, 0x00}},                           // DATA STATUS
    {10, 6, {0x10, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // SCAN OPTIONS
    {10, 6, {0x12, 0x00, 0x00, 0x00, 0x60, 0x00}},                           // INQUIRY
    {10, 6, {0x15, 0x00, 0x00, 0x00, 0x0B, 0x00}},                           // MODE SELECT
    {10, 6, {0x16, 0x00, 0x00, 0x00, 0x0A, 0x00}},                           // EXTENDED SETTINGS
    {10, 6, {0x19, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // spare 0x19
    {10, 6, {0x1A, 0x00, 0x00, 0x00, 0x13, 0x00}},                           // spare 0x1A
    {10, 6, {0x1B, 0x00, 0x00, 0x00, 0x40, 0x00}},                           // SCAN
    {10, 6, {0x1C, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // spare 0x1C
    {10, 6, {0x1D, 0x00, 0x00, 0x00, 0x00, 0x00}},                           // spare 0x1D
    {10, 10, {0x55, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // SEND TONE TABLE
    {10, 10, {0xDE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00}},  // spare 0xDE
    {10, 10, {0xDF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}},  // spare 0xDF
};

}  // namespace

void loadCommandTable() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::memcpy(commandTable.bytes[slot], kInitialTable[slot].bytes, sizeof commandTable.bytes[slot]);
        commandTable.slots[slot].timeoutSeconds = kInitialTable[slot].timeoutSeconds;
        commandTable.slots[slot].commandLength = kInitialTable[slot].commandLength;
        // Points at the writable bytes, not the constant ones, so changes made through
        // commandBytes() reach the next transport call.
        commandTable.slots[slot].commandBytes = commandTable.bytes[slot];
    }
    // With zero lengths no data moves until setExchangeLengths gives a size.
    exchangePair = {{0, exchangeBuffer}, {0, exchangeBuffer}};
    transferPair = {{0, nullptr}, {0, nullptr}};
    std::memset(exchangeBuffer, 0, sizeof exchangeBuffer);
}

}  // namespace quillon
