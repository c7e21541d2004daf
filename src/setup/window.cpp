/*
 * Builds the window list in the exchange buffer and sends it to the scanner. The host gives the
 * area in thousandths of an inch; sendWindow converts it to base-resolution pixels, limits its
 * extent to the area in use and, for a dithered pass with a custom pattern, appends that pattern.
 * It reads the decisions made by the mode step, so it must run after that step.
 */
#include "setup/window.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"

namespace quillon {

namespace {

constexpr std::uint32_t kWindowLength = 9;
constexpr std::uint32_t kPatternHeaderLength = 2;

// Byte positions of the window list.
constexpr std::size_t kWindowMode = 0;
constexpr std::size_t kWindowLeft = 1;
constexpr std::size_t kWindowTop = 3;
constexpr std::size_t kWindowAcross = 5;
constexpr std::size_t kWindowDown = 7;
// The pattern part follows the nine-byte plain list directly: marker at 9, side at 10, cells from
// 11.
constexpr std::size_t kPatternMarker = 9;
constexpr std::size_t kPatternSide = 10;
constexpr std::size_t kPatternBytes = 11;
constexpr std::size_t kSetWindowLengthByte = 4;

constexpr std::uint8_t kModePlain = 0x08;
constexpr std::uint8_t kModeDithered = 0x09;
constexpr std::uint8_t kPatternMarkerValue = 0x40;

// Thousandths of an inch to pixels at the base resolution; truncates, low 16 bits kept.
std::uint16_t toPixels(std::uint16_t thousandths, std::uint16_t baseResolution) {
    // The product is formed in 32 bits, where even 65535 * 65535 fits. At a base of 300, 8500
    // becomes 2550, and 1001 becomes 300 because the fraction is dropped.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(thousandths) * baseResolution / 1000u);
}

}  // namespace

StepResult sendWindow() {
    const std::uint8_t* block = scanState.attributes;
    const ModelProfile& profile = *scanState.identity.profile;
    // Bi-level without a plain threshold means dithering; a custom pattern counts only in that
    // case.
    const bool dithered = scanState.decisions.bilevel && !scanState.decisions.plainThreshold;
    const bool withPattern = dithered && scanState.decisions.customPatternActive;

    std::uint32_t length = kWindowLength;
    std::uint16_t side = 0;
    if (withPattern) {
        side = getLE16(block, attributes::customPatternSize);
        // The mode step refuses such a pattern; this keeps the list inside the buffer regardless.
        if (side > kMaxCustomPatternSide) return STEP_BAD_PATTERN;
        // One byte per cell: a side of 8 gives 9 + 2 + 64 = 75 bytes.
        length = kWindowLength + kPatternHeaderLength + static_cast<std::uint32_t>(side) * side;
    }
    // The same length goes to the transfer and into the command byte below; the two have to agree.
    setExchangeLengths(0, length);
    commandBytes(SLOT_SET_WINDOW)[kSetWindowLengthByte] = static_cast<std::uint8_t>(length);

    std::uint8_t* list = exchangeBuffer;
    list[kWindowMode] = dithered ? kModeDithered : kModePlain;
    const std::uint16_t base = profile.baseResolution;
    putLE16(list, kWindowLeft, toPixels(getLE16(block, attributes::windowLeft), base));
    putLE16(list, kWindowTop, toPixels(getLE16(block, attributes::windowTop), base));
    std::uint16_t across = toPixels(getLE16(block, attributes::windowWidth), base);
    std::uint16_t down = toPixels(getLE16(block, attributes::windowHeight), base);
    // Both end at most at the last column and line of the area in use.
    if (scanState.decisions.alternateArea) {
        // alternateWidth and alternateHeight are counts, so the limit is one less: a width of 1000
        // allows 999. The bed limits in the other branch are themselves the last allowed values
        // and are used as they stand.
        if (across >= profile.alternateWidth) across = static_cast<std::uint16_t>(profile.alternateWidth - 1);
        if (down >= profile.alternateHeight) down = static_cast<std::uint16_t>(profile.alternateHeight - 1);
    } else {
        if (across > profile.bedMaxX) across = profile.bedMaxX;
        if (down > profile.bedMaxY) down = profile.bedMaxY;
    }
    putLE16(list, kWindowAcross, across);
    putLE16(list, kWindowDown, down);

    if (withPattern) {
        list[kPatternMarker] = kPatternMarkerValue;
        // The side is packed into both halves of the byte: 4 gives 0x44 and 8 gives 0x88. Only the
        // low four bits of the side survive, so 16 gives 0x00.
        list[kPatternSide] = static_cast<std::uint8_t>(((side * 16) & 0xF0) + (side & 0x0F));
        const auto* pattern = static_cast<const std::uint8_t*>(getPointer(block, attributes::customPattern));
        std::memcpy(list + kPatternBytes, pattern, static_cast<std::size_t>(side) * side);
    }
    return runCommand(SLOT_SET_WINDOW);
}

}  // namespace quillon
