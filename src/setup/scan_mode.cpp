#include "setup/scan_mode.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "patterns/halftone_patterns.h"

namespace quillon {

namespace {

constexpr std::uint32_t kModePageLength = 11;

// Byte positions of the mode page.
constexpr std::size_t kPageHeader = 0;
constexpr std::size_t kPageResolution = 1;
constexpr std::size_t kPageParamC = 2;
constexpr std::size_t kPageParamA = 3;
constexpr std::size_t kPageHalftone = 4;
constexpr std::size_t kPageCode = 5;
constexpr std::size_t kPageShadow = 6;
constexpr std::size_t kPageHighlight = 7;
// The height limit takes two bytes, 8 and 9, which is why the midpoint follows at 10.
constexpr std::size_t kPageHeightLimit = 8;
constexpr std::size_t kPageMidpoint = 10;

constexpr std::uint8_t kPageHeaderValue = 0x8B;
constexpr std::uint8_t kPageCustomPattern = 0x10;

// Offsets of a channel entry's levels in the host's 18-byte level table.
constexpr std::size_t kShadowLevels = 0;
// Each kind of level has three 2-byte entries, one per channel, so the groups start 6 bytes apart.
constexpr std::size_t kMidpointLevels = 6;
constexpr std::size_t kHighlightLevels = 12;

void decodePass(const std::uint8_t* block) {
    const bool wasMultiPass = scanState.passes.multiPass;  // tested before this pass changes it
    switch (getLE16(block, attributes::mode) & MODE_NUMBER_MASK) {
        case MODE_CHANNEL1:
            scanState.decisions.passType = MODE_CHANNEL1;
            scanState.decisions.channelIndex = 0;
            break;
        case MODE_CHANNEL2:
            scanState.decisions.passType = MODE_CHANNEL2;
            // Within a multi-pass scan this channel uses the second entry of the per-channel
            // values; scanned on its own it uses the first.
            scanState.decisions.channelIndex = wasMultiPass ? 1 : 0;
            break;
        case MODE_CHANNEL3:
            scanState.decisions.passType = MODE_CHANNEL3;
            scanState.decisions.channelIndex = wasMultiPass ? 2 : 0;
            break;
        case MODE_COLOUR_THREE_PASS:
            scanState.decisions.passType = MODE_CHANNEL1;
            scanState.decisions.channelIndex = 0;
            // This call sets up the first of three passes, so two remain.
            scanState.passes.passesLeft = 2;
            scanState.passes.multiPass = true;
            // Reads as many bytes as passCopy holds, so the host's block must be at least that
            // long.
            std::memcpy(scanState.passes.passCopy, block, sizeof scanState.passes.passCopy);
            break;
        default:
            scanState.decisions.passType = PASS_MONO;
            scanState.decisions.channelIndex = 0;
            scanState.passes.passesLeft = 0;
            scanState.passes.multiPass = false;
            break;
    }
}

// The 300-dpi list shows these as round numbers; the scanner steps in thirds of its base.
std::uint16_t adjustedResolution(std::uint16_t resolution) {
    // The replacements are multiples of 3, so with a base of 300 they divide evenly into the
    // page's unit: 201 / 3 = 67, where 200 would leave a remainder.
    switch (resolution) {
        case 100:
            return 99;
        case 200:
            return 201;
        case 400:
            return 402;
        case 800:
            return 804;
        default:
            return resolution;
    }
}

// Interpolation is decided on the resolution before halving. With a maximum of 600 and a base of
// 300, a request for 1200 is cut to 600, interpolated both ways and sent as 300. A request for 402
// is sent as 201, and is interpolated horizontally only if the profile limits that direction to
// the base.
void decideResolution(const ModelProfile& profile) {
    std::uint16_t device = scanState.decisions.requestedResolution;
    if (device > profile.maxResolution) {
        device = profile.maxResolution;
        scanState.decisions.interpolateY = true;
        scanState.decisions.interpolateX = true;
    } else if (profile.horizontalLimitedToBase != 0 && device > profile.baseResolution) {
        scanState.decisions.interpolateY = false;
        scanState.decisions.interpolateX = true;
    } else {
        scanState.decisions.interpolateY = false;
        scanState.decisions.interpolateX = false;
    }
    // Above the base the scanner delivers half the resolution asked and the library doubles it.
    if (device > profile.baseResolution) device = static_cast<std::uint16_t>(device >> 1);
    scanState.decisions.deviceResolution = device;
}

// A pattern of side 1 keeps patternSize and patternData valid even where no halftone is used or
// the one asked for is refused.
void useSingleThreshold() {
    scanState.decisions.customPatternActive = false;
    scanState.decisions.patternSize = 1;
    scanState.decisions.patternData = singleThresholdPattern;
}

// Returns false when the pattern asked for does not exist or cannot reach the scanner.
bool decidePattern(const std::uint8_t* block) {
    scanState.decisions.bilevel = getLE16(block, attributes::bitsPerSample) < 4;
    if (!scanState.decisions.bilevel || getLE16(block, attributes::halftoneKind) == HALFTONE_THRESHOLD) {
        scanState.decisions.plainThreshold = true;
        useSingleThreshold();
        return true;
    }
    scanState.decisions.plainThreshold = false;
    const std::uint16_t customSize = getLE16(block, attributes::customPatternSize);
    const auto* custom = static_cast<const std::uint8_t*>(getPointer(block, attributes::customPattern));
    // A custom request with no size or no pointer is not refused here; it falls through to the
    // built-in pattern chosen by halftoneIndex.
    if (getLE16(block, attributes::halftoneKind) == HALFTONE_CUSTOM && customSize != 0 && custom != nullptr) {
        scanState.decisions.customPatternActive = true;
        scanState.decisions.patternSize = customSize;
        // The host has to keep them in place for as long as ditherLine reads rows from them.
        scanState.decisions.patternData = custom;  // the host's bytes, used in place
        // An oversized pattern is already recorded at this point; the false result makes
        // sendScanMode stop.
        return customSize <= kMaxCustomPatternSide;
    }
    const std::uint16_t index = getLE16(block, attributes::halftoneIndex);
    if (index >= kBuiltInPatternCount) {
        // Never looked up: the tables have twelve entries.
        useSingleThreshold();
        return false;
    }
    scanState.decisions.customPatternActive = false;
    scanState.decisions.patternSize = patternSizeTable[index];
    scanState.decisions.patternData = builtInPatternPointers[index];
    return true;
}

// Models with extra capability flags choose between codes 1 and 2 by a tone flag. The others map a
// word with a single bit set, 2 to 16, to codes 2 to 5; any other value, combined bits included,
// gives 1.
std::uint8_t pageCode(const std::uint8_t* block, const ModelProfile& profile) {
    if (profile.extraCapabilityFlags != 0)
        return (getLE16(block, attributes::toneFlags) & TONE_PAGE_CODE_2) ? 2 : 1;
    switch (getLE16(block, attributes::pageCodeWord)) {
        case 2:
            return 2;
        case 4:
            return 3;
        case 8:
            return 4;
        case 16:
            return 5;
        default:
            return 1;
    }
}

// (value + bias) / divisor in signed 32-bit arithmetic, truncating toward zero. The sum wraps
// like the 32-bit addition it stands for instead of overflowing.
std::uint8_t listPosition(std::int32_t value, std::uint32_t bias, std::int32_t divisor) {
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + bias);
    return static_cast<std::uint8_t>(sum / divisor);
}

void putLevels(std::uint8_t* page, const std::uint8_t* block, std::uint16_t channel) {
    const auto* levels = static_cast<const std::uint8_t*>(getPointer(block, attributes::toneLevels));
    // Without a table the tone flags are not consulted, and the full range goes out.
    if (levels == nullptr) {
        page[kPageShadow] = 0;
        page[kPageHighlight] = 255;
        page[kPageMidpoint] = 128;
        return;
    }
    const std::uint16_t flags = getLE16(block, attributes::toneFlags);
    const std::size_t entry = 2u * channel;  // only the first byte of each 2-byte entry counts
    page[kPageShadow] = (flags & TONE_SHADOW) ? levels[kShadowLevels + entry] : 0;
    page[kPageHighlight] = (flags & TONE_HIGHLIGHT) ? levels[kHighlightLevels + entry] : 255;
    // Without its own flag the midpoint is the rounded mean of the two levels just written, so
    // they must be set first: 20 and 200 give (20 + 200 + 1) / 2 = 110, and the defaults 0 and 255
    // give 128.
    page[kPageMidpoint] = (flags & TONE_MIDPOINT)
                              ? levels[kMidpointLevels + entry]
                              : static_cast<std::uint8_t>((page[kPageShadow] + page[kPageHighlight] + 1) / 2);
}

}  // namespace

StepResult sendScanMode() {
    const std::uint8_t* block = scanState.attributes;
    const ModelProfile& profile = *scanState.identity.profile;

    // Comes first because the channel index chosen here selects the per-channel values further
    // down.
    decodePass(block);
    scanState.decisions.modeBit7 = (getLE16(block, attributes::mode) & MODE_BIT7) != 0;
    // Must be stored before decideResolution, which starts from it.
    scanState.decisions.requestedResolution = adjustedResolution(getLE16(block, attributes::resolution));
    scanState.decisions.sampleBits = getLE16(block, attributes::bitsPerSample);
    scanState.decisions.bytesPerSample = scanState.decisions.sampleBits > 8 ? 2 : 1;
    decideResolution(profile);
    const bool patternUsable = decidePattern(block);
    scanState.decisions.toneBit7 = (getLE16(block, attributes::toneFlags) & TONE_BIT7) != 0;
    // Refused with every decision made, before anything goes to the scanner.
    if (!patternUsable) return STEP_BAD_PATTERN;

    const std::uint16_t channel = scanState.decisions.channelIndex;
    // Needs a base resolution of at least 100, since the page's resolution is divided by this
    // unit.
    const auto percentUnit = static_cast<std::uint16_t>(profile.baseResolution / 100);
    std::uint8_t* page = exchangeBuffer;
    // The buffer is not cleared, so each of the eleven bytes has to be written below.
    setExchangeLengths(0, kModePageLength);
    page[kPageHeader] = kPageHeaderValue;
    if (scanState.decisions.customPatternActive) page[kPageHeader] |= kPageCustomPattern;
    page[kPageResolution] = static_cast<std::uint8_t>(scanState.decisions.deviceResolution / percentUnit);
    putLE16(page, kPageHeightLimit,
            scanState.decisions.alternateArea ? profile.alternateHeight
                                              : static_cast<std::uint16_t>(profile.bedMaxY + 1));
    // A value of 0 lands on position 7 here and in the next line: (0 + 21) / 3 and (0 + 49) / 7.
    // Position 0 is reached at -21 and -49.
    page[kPageParamC] = listPosition(getLEI32(block, attributes::channelParamC + 4u * channel), 21, 3);
    page[kPageParamA] = listPosition(getLEI32(block, attributes::channelParamA + 4u * channel), 49, 7);
    // Sent for threshold and custom patterns too, where the index has not been range-checked; only
    // its low byte goes out.
    page[kPageHalftone] = static_cast<std::uint8_t>(getLE16(block, attributes::halftoneIndex));
    page[kPageCode] = pageCode(block, profile);
    putLevels(page, block, channel);
    return runCommand(SLOT_MODE_SELECT);
}

}  // namespace quillon
