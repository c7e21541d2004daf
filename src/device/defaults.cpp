/*
 * Fills the host's attribute block with a complete default scan, worked out from the identified
 * model's profile without sending a command. Identification must have set the profile first, as
 * its pointer is used unchecked.
 */
#include "device/defaults.h"

#include <cstring>

#include "command/status_report.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"

namespace quillon {

namespace {

constexpr std::uint16_t kDefaultHalftoneIndex = 5;

}  // namespace

// One monochrome 8-bit pass of the whole bed at the base resolution, fixed threshold.
void defaultAttribute(void* block) {
    const ModelProfile& profile = *scanState.identity.profile;
    // The limit is the last pixel column, so the width is one more: 2549 gives 2550.
    const auto bedWidth = static_cast<std::uint16_t>(profile.bedMaxX + 1);
    const auto bedHeight = static_cast<std::uint16_t>(profile.bedMaxY + 1);

    putLE16(block, attributes::lineWidth, bedWidth);
    putLE16(block, attributes::lineCount, bedHeight);
    // One run of 36 bytes is cleared from channelParamA on, so the fields it is meant to cover
    // must stay adjacent in the block layout.
    std::memset(static_cast<std::uint8_t*>(block) + attributes::channelParamA, 0, 36);
    putLE16(block, attributes::mode, MODE_MONO);
    putLE16(block, attributes::modeFlags, 1);
    putLE16(block, attributes::bitsPerSample, 8);
    putLE16(block, attributes::halftoneKind, HALFTONE_THRESHOLD);
    putLE16(block, attributes::halftoneIndex, kDefaultHalftoneIndex);
    putLE16(block, attributes::customPatternSize, 0);
    putPointer(block, attributes::customPattern, nullptr);
    putLE16(block, attributes::resolution, profile.baseResolution);
    putLE16(block, attributes::windowLeft, 0);
    putLE16(block, attributes::windowTop, 0);
    // The window is in thousandths of an inch, unlike the pixel counts above: 5100 pixels at 600
    // dpi give 8500.
    putLE16(block, attributes::windowWidth, toThousandths(bedWidth, profile.baseResolution));
    putLE16(block, attributes::windowHeight, toThousandths(bedHeight, profile.baseResolution));
    putLE16(block, attributes::spareWord1, 0);
    putLE32(block, attributes::spareLong, 0);
    putLE16(block, attributes::spareWord2, 8);
    putLE16(block, attributes::pageCodeWord, 1);
    putLE16(block, attributes::spareWord3, 8);
    // This flag depends on the options byte read at identification.
    putLE16(block, attributes::toneFlags, scanState.identity.scanOptionsSupported ? TONE_OPTION_02 : 0);
    putPointer(block, attributes::toneLevels, nullptr);
    putLE16(block, attributes::toneTableSize, 0);
    putPointer(block, attributes::toneTable, nullptr);
    writeStatus(block, STATUS_SUCCESS);
}

}  // namespace quillon
