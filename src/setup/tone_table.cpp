#include "setup/tone_table.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_buffer.h"
#include "common/scan_state.h"
#include "lines/line_processing.h"

namespace quillon {

namespace {

constexpr std::size_t kLengthHighByte = 7;
constexpr std::size_t kLengthLowByte = 8;
constexpr std::size_t kChannelSelectByte = 9;
constexpr std::uint8_t kTwoByteEntries = 0x01;
constexpr std::uint32_t kShortTableEntries = 256;

// A size code other than the two named ones counts as 256 entries, so an unknown code still gives
// a usable size.
std::uint32_t entryCount(std::uint16_t sizeCode) {
    switch (sizeCode) {
        case TONE_TABLE_1024:
            return 1024;
        case TONE_TABLE_4096:
            return 4096;
        default:
            return kShortTableEntries;
    }
}

// The channel sits in the top two bits, which leaves bit 0 free for kTwoByteEntries: channel 1
// with a 1024-entry table ends up as 0x41.
std::uint8_t channelSelect(std::uint16_t passType) {
    switch (passType) {
        case MODE_CHANNEL1:
            return 0x40;
        case MODE_CHANNEL2:
            return 0x80;
        case MODE_CHANNEL3:
            return 0xC0;
        default:
            return 0x00;
    }
}

// A widened bi-level pass with a plain threshold is thresholded on the library's side.
bool libraryThresholds() {
    return scanState.decisions.bilevel && scanState.decisions.plainThreshold &&
           scanState.decisions.interpolateX;
}

void fillIdentity(std::uint8_t* table) {
    for (unsigned i = 0; i < kShortTableEntries; ++i) table[i] = static_cast<std::uint8_t>(i);
}

// Fills the working buffer from the host's row; returns the number of bytes to send.
std::uint32_t fillFromHostTable(std::uint8_t* out, const std::uint8_t* table, std::uint32_t entries) {
    const std::uint32_t row = scanState.decisions.channelIndex;
    if (entries == kShortTableEntries) {
        const std::uint8_t* hostRow = table + row * kShortTableEntries;
        if (libraryThresholds()) {
            // The curve is applied with the library's threshold, not by the scanner.
            fillIdentity(out);
            std::memcpy(lineProcessing.thresholdTable, hostRow, kShortTableEntries);
        } else {
            std::memcpy(out, hostRow, kShortTableEntries);
        }
        return kShortTableEntries;
    }
    if (scanState.decisions.bytesPerSample == 2) {
        std::memcpy(out, table + row * entries * 2, entries * 2);
    } else {
        const std::uint8_t* hostRow = table + row * entries;
        for (std::uint32_t i = 0; i < entries; ++i) putLE16(out, 2 * i, hostRow[i]);
    }
    // The scanner applies this curve; a threshold on the library's side must not apply a second.
    if (libraryThresholds()) fillIdentity(lineProcessing.thresholdTable);
    return entries * 2;
}

}  // namespace

StepResult sendToneTable() {
    const std::uint8_t* block = scanState.attributes;
    const std::uint32_t entries = entryCount(getLE16(block, attributes::toneTableSize));
    std::uint8_t select = channelSelect(scanState.decisions.passType);
    const auto* table = static_cast<const std::uint8_t*>(getPointer(block, attributes::toneTable));
    const bool hostTable = (getLE16(block, attributes::toneFlags) & TONE_TABLE) != 0 && table != nullptr;

    ScanBuffer working;
    const std::uint32_t bytes = hostTable && entries != kShortTableEntries ? entries * 2 : kShortTableEntries;
    if (!allocScanBuffer(working, bytes)) return STEP_OUT_OF_MEMORY;

    std::uint32_t sent = kShortTableEntries;
    if (hostTable) {
        sent = fillFromHostTable(working.data, table, entries);
        if (entries != kShortTableEntries) select |= kTwoByteEntries;
    } else {
        fillIdentity(lineProcessing.thresholdTable);
        std::memcpy(working.data, lineProcessing.thresholdTable, kShortTableEntries);
    }
    transferPair.in.length = 0;
    transferPair.out.buffer = working.data;
    transferPair.out.length = sent;
    std::uint8_t* command = commandBytes(SLOT_SEND_TONE_TABLE);
    command[kLengthHighByte] = static_cast<std::uint8_t>(sent >> 8);  // every length is a multiple of 256
    command[kLengthLowByte] = 0;
    command[kChannelSelectByte] = select;

    const StepResult result = runCommandDelayed(SLOT_SEND_TONE_TABLE);
    releaseScanBuffer(working);
    return result;
}

}  // namespace quillon
