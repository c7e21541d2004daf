/*
 * Sends two optional commands that refine a pass, each built from the host's block and from
 * scanState.decisions. The channel, sample width, tone bit and pass type must therefore be decided
 * first, as sendScanMode does. A scanner that does not support a command gets nothing, and the
 * step still counts as a success.
 */
#include "setup/aux_settings.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"

namespace quillon {

namespace {

constexpr std::uint32_t kExtendedSettingsLength = 10;
constexpr std::size_t kSettingsParamB = 1;
constexpr std::size_t kSettingsSampleWidth = 2;
constexpr std::size_t kSettingsToneOption = 3;
constexpr std::size_t kScanOptionsByte = 4;

// Bits of the scan options byte.
constexpr std::uint8_t kScanOptionsFixed = 0xF0;  // the four high bits are always set
constexpr std::uint8_t kScanOptionToneBit7 = 0x08;
constexpr std::uint8_t kScanOptionAlternateArea = 0x04;
constexpr std::uint8_t kScanOptionTone02 = 0x02;
constexpr std::uint8_t kScanOptionMono = 0x01;

// Code 0 stands for every width without a code of its own, 8 bits included, so
// sampleWidthAvailable can take 0 as a refusal only above 8 bits.
std::uint8_t sampleWidthCode(std::uint16_t sampleBits) {
    switch (sampleBits) {
        case 4:
            return 1;
        case 10:
            return 2;
        case 12:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

bool sampleWidthAvailable(std::uint16_t sampleBits) {
    if (sampleBits <= 8) return true;
    return scanState.identity.extendedSettingsSupported && sampleWidthCode(sampleBits) != 0;
}

StepResult sendExtendedSettings() {
    if (!scanState.identity.extendedSettingsSupported) return STEP_OK;
    const std::uint8_t* block = scanState.attributes;
    setExchangeLengths(0, kExtendedSettingsLength);
    std::uint8_t* list = exchangeBuffer;
    // The exchange buffer is shared with other commands; clearing it keeps their leftovers out of
    // the bytes not set below.
    std::memset(list, 0, kExtendedSettingsLength);
    // The low byte of the signed value: -100 goes out as 0x9C.
    list[kSettingsParamB] = static_cast<std::uint8_t>(
        getLE32(block, attributes::channelParamB + 4u * scanState.decisions.channelIndex));
    list[kSettingsSampleWidth] = sampleWidthCode(scanState.decisions.sampleBits);
    list[kSettingsToneOption] = (getLE16(block, attributes::toneFlags) & TONE_EXTENDED_03) ? 1 : 0;
    return runCommand(SLOT_EXTENDED_SETTINGS);
}

StepResult sendScanOptions() {
    if (!scanState.identity.scanOptionsSupported) return STEP_OK;
    const std::uint8_t* block = scanState.attributes;
    // Both lengths are 0 because the options travel inside the command itself, in its byte 4.
    setExchangeLengths(0, 0);
    std::uint8_t options = kScanOptionsFixed;
    if (scanState.decisions.toneBit7) options |= kScanOptionToneBit7;
    if (scanState.decisions.alternateArea) options |= kScanOptionAlternateArea;
    if (getLE16(block, attributes::toneFlags) & TONE_OPTION_02) options |= kScanOptionTone02;
    // The pass, the scanner and the host must all agree before this bit is set.
    if (scanState.decisions.passType == PASS_MONO && scanState.identity.monoOptionEnabled &&
        (getLE16(block, attributes::modeFlags) & MODEFLAG_MONO_OPTION))
        options |= kScanOptionMono;
    // With only toneBit7 and the mono option on, this is 0xF0 | 0x08 | 0x01 = 0xF9.
    commandBytes(SLOT_SCAN_OPTIONS)[kScanOptionsByte] = options;
    return runCommand(SLOT_SCAN_OPTIONS);
}

}  // namespace quillon
