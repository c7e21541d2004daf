// The scanner's command table, the data-phase descriptors and the shared exchange buffer.
// Their layouts are part of the transport interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

struct CommandSlot {
    std::uint16_t timeoutSeconds;
    std::uint16_t commandLength;  // 6 or 10
    std::uint8_t* commandBytes;
};
static_assert(offsetof(CommandSlot, timeoutSeconds) == 0);
static_assert(offsetof(CommandSlot, commandLength) == 2);
static_assert(offsetof(CommandSlot, commandBytes) == 4);
static_assert(sizeof(CommandSlot) == 8);

struct DataPhase {
    std::uint32_t length;  // 0 when nothing moves in this direction
    std::uint8_t* buffer;
};
static_assert(offsetof(DataPhase, length) == 0);
static_assert(offsetof(DataPhase, buffer) == 4);
static_assert(sizeof(DataPhase) == 8);

struct DataPhasePair {
    DataPhase in;   // scanner to library
    DataPhase out;  // library to scanner
};

enum Slot : int {
    SLOT_TEST_UNIT_READY = 0,
    SLOT_REQUEST_SENSE = 1,
    SLOT_SET_WINDOW = 2,
    SLOT_READ = 3,
    SLOT_DATA_STATUS = 4,
    SLOT_SCAN_OPTIONS = 5,
    SLOT_INQUIRY = 6,
    SLOT_MODE_SELECT = 7,
    SLOT_EXTENDED_SETTINGS = 8,
    SLOT_SPARE_19 = 9,
    SLOT_SPARE_1A = 10,
    SLOT_SCAN = 11,
    SLOT_SPARE_1C = 12,
    SLOT_SPARE_1D = 13,
    SLOT_SEND_TONE_TABLE = 14,
    SLOT_SPARE_DE = 15,
    SLOT_SPARE_DF = 16,
};
inline constexpr int kSlotCount = 17;
inline constexpr std::size_t kExchangeBufferSize = 256;

struct CommandTable {
    CommandSlot slots[kSlotCount];
    std::uint8_t bytes[kSlotCount][10];  // each slot's own command bytes
};

extern CommandTable commandTable;
extern DataPhasePair exchangePair;  // both buffers are the exchange buffer
extern DataPhasePair transferPair;  // pointed by the step that uses it
extern std::uint8_t exchangeBuffer[kExchangeBufferSize];

// Puts the table, the descriptors and the exchange buffer in their load-time state.
void loadCommandTable();

inline std::uint8_t* commandBytes(int slot) { return commandTable.slots[slot].commandBytes; }

// Sets both lengths of exchangePair.
inline void setExchangeLengths(std::uint32_t in, std::uint32_t out) {
    exchangePair.in.length = in;
    exchangePair.out.length = out;
}

}  // namespace quillon
