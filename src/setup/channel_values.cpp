#include "setup/channel_values.h"

#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"

namespace quillon {

namespace {

// value = step * position - bias for a position the mode page's byte holds (0 to 255).
bool onListGrid(std::int32_t value, std::int64_t bias, std::int64_t step) {
    const std::int64_t shifted = static_cast<std::int64_t>(value) + bias;
    return shifted >= 0 && shifted % step == 0 && shifted / step <= 0xFF;
}

bool fitsSignedByte(std::int32_t value) { return value >= -128 && value <= 127; }

}  // namespace

bool channelValuesSendable(const std::uint8_t* block) {
    // A later pass of a colour scan starts from the copy whose three entries the first checked.
    const bool threePass = scanState.passes.multiPass ||
                           (getLE16(block, attributes::mode) & MODE_NUMBER_MASK) == MODE_COLOUR_THREE_PASS;
    const std::size_t entries = threePass ? 3 : 1;
    for (std::size_t c = 0; c < entries; ++c) {
        if (!onListGrid(getLEI32(block, attributes::channelParamA + 4 * c), 49, 7)) return false;
        if (!onListGrid(getLEI32(block, attributes::channelParamC + 4 * c), 21, 3)) return false;
        if (scanState.identity.extendedSettingsSupported &&
            !fitsSignedByte(getLEI32(block, attributes::channelParamB + 4 * c)))
            return false;
    }
    return true;
}

}  // namespace quillon
