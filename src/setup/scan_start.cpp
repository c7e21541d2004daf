#include "setup/scan_start.h"

#include <algorithm>

#include "command/command_table.h"
#include "command/executor.h"
#include "command/status_report.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/deadline.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "lines/binarize.h"
#include "lines/interpolation.h"
#include "setup/aux_settings.h"
#include "setup/channel_values.h"
#include "setup/scan_mode.h"
#include "setup/tone_table.h"
#include "setup/window.h"

namespace quillon {

namespace {

// Byte 4 of the SCAN command: the start byte of a pass, or the stop byte.
constexpr std::size_t kScanControlByte = 4;
constexpr std::uint8_t kStopByte = 0x40;
// The start byte: a base for the channel the pass scans, and three bits.
constexpr std::uint8_t kStartMono = 0x01;
constexpr std::uint8_t kStartChannel1 = 0x09;
constexpr std::uint8_t kStartChannel2 = 0x11;
constexpr std::uint8_t kStartChannel3 = 0x19;
constexpr std::uint8_t kStartInterpolateX = 0xC0;
constexpr std::uint8_t kStartGrey = 0x40;  // a pass that is not bi-level
constexpr std::uint8_t kStartModeBit7 = 0x04;
constexpr std::uint16_t kReadyTimeLimitSeconds = 30;
constexpr std::uint32_t kDataPollMs = 2000;
constexpr std::uint32_t kDataTimeoutMs = 60000;
constexpr std::uint32_t kReadBlockBytes = 131072;

// Data-status response: byte 0 is 0 when data is ready, then W and H low byte first.
namespace datastatus {
constexpr std::size_t notReady = 0;
constexpr std::size_t width = 1;
constexpr std::size_t height = 3;
constexpr std::uint32_t length = 6;
}  // namespace datastatus

std::uint8_t startByte() {
    std::uint8_t value;
    switch (scanState.decisions.passType) {
        case MODE_CHANNEL1:
            value = kStartChannel1;
            break;
        case MODE_CHANNEL2:
            value = kStartChannel2;
            break;
        case MODE_CHANNEL3:
            value = kStartChannel3;
            break;
        default:
            value = kStartMono;
            break;
    }
    if (scanState.decisions.interpolateX) value |= kStartInterpolateX;
    if (!scanState.decisions.bilevel) value |= kStartGrey;
    if (scanState.decisions.modeBit7) value |= kStartModeBit7;
    return value;
}

// A geometry the pass cannot deliver: the scanner is told to stop, so that it does not
// hold a scan that nobody will read, and the start is refused.
StepResult refuseGeometry() {
    (void)stopScanCommand();
    return STEP_BAD_GEOMETRY;
}

StepResult fixGeometry(std::uint16_t w, std::uint16_t h) {
    const ModelProfile& profile = *scanState.identity.profile;
    const bool interpolating = scanState.decisions.interpolateX || scanState.decisions.interpolateY;
    // A value that does not fit its 16-bit field refuses the pass instead of wrapping (see
    // docs/decisions.md). The doubled width times the resolution can pass 32 bits, so the
    // products are formed in 64.
    std::uint64_t lineWidth = w;
    std::uint64_t lineCount = h;
    if (profile.horizontalLimitedToBase != 0) {
        if (scanState.decisions.interpolateY) {
            lineWidth = lineWidth * 2;
        } else if (scanState.decisions.interpolateX) {
            lineWidth = lineWidth * scanState.decisions.requestedResolution / profile.baseResolution;
        }
    }
    if (scanState.decisions.interpolateY) {
        lineWidth = lineWidth * scanState.decisions.requestedResolution / profile.maxResolution;
        lineCount = lineCount * scanState.decisions.requestedResolution / profile.maxResolution;
    }
    std::uint64_t outputLineLength = lineWidth;
    if (scanState.decisions.bilevel && interpolating) lineWidth = (outputLineLength + 7) / 8;
    std::uint32_t deviceLineBytes = w;
    if (scanState.decisions.bytesPerSample == 2) {
        deviceLineBytes *= 2;
        outputLineLength *= 2;
    }
    if (lineWidth > 0xFFFF || lineCount > 0xFFFF || outputLineLength > 0xFFFF || deviceLineBytes > 0xFFFF)
        return refuseGeometry();
    // An interpolating pass needs scanned lines to read in blocks and widen.
    if (interpolating && w == 0) return refuseGeometry();

    putLE16(scanState.attributes, attributes::lineWidth, static_cast<std::uint16_t>(lineWidth));
    putLE16(scanState.attributes, attributes::lineCount, static_cast<std::uint16_t>(lineCount));
    scanState.geometry.deviceLineBytes = static_cast<std::uint16_t>(deviceLineBytes);
    scanState.geometry.deviceLinesRemaining = h;
    scanState.geometry.outputLineLength = static_cast<std::uint16_t>(outputLineLength);
    scanState.geometry.linesRemaining = static_cast<std::uint16_t>(lineCount);
    return STEP_OK;
}

}  // namespace

bool startScanPass(void* block) {
    scanState.attributes = static_cast<std::uint8_t*>(block);
    endScan();
    scanState.readFailed = false;
    scanState.decisions.alternateArea =
        (getLE16(block, attributes::modeFlags) & MODEFLAG_ALTERNATE_AREA) != 0;

    // Refused before anything goes to the scanner (docs/decisions.md).
    if (!sampleWidthAvailable(getLE16(block, attributes::bitsPerSample))) {
        reportStepResult(block, STEP_BAD_SAMPLE_WIDTH);
        return false;
    }
    if (!channelValuesSendable(static_cast<const std::uint8_t*>(block))) {
        reportStepResult(block, STEP_BAD_CHANNEL_VALUE);
        return false;
    }
    if (reportStepResult(block, checkReady(kReadyTimeLimitSeconds))) return false;
    if (reportStepResult(block, sendScanMode())) return false;
    if (reportStepResult(block, sendExtendedSettings())) return false;
    if (reportStepResult(block, sendScanOptions())) return false;
    if (reportStepResult(block, sendWindow())) return false;
    if (reportStepResult(block, sendToneTable())) return false;
    if (reportStepResult(block, sendScanCommand())) return false;
    if (reportStepResult(block, awaitScanData())) return false;
    if (reportStepResult(block, setUpScanBuffers())) return false;
    scanState.scanActive = true;
    writeStatus(block, STATUS_SUCCESS);
    return true;
}

StepResult sendScanCommand() {
    setExchangeLengths(0, 0);
    commandBytes(SLOT_SCAN)[kScanControlByte] = startByte();
    return runCommand(SLOT_SCAN);
}

StepResult awaitScanData() {
    setExchangeLengths(datastatus::length, 0);
    const Deadline deadline(kDataTimeoutMs);
    for (;;) {
        if (StepResult result = runCommand(SLOT_DATA_STATUS); result != STEP_OK) return result;
        if (exchangeBuffer[datastatus::notReady] == 0) break;
        // The pause that would end past the limit ends at it, and the scanner is asked once
        // more there: every pause and command overshoots its time a little, and otherwise that
        // drift would take the last question before the limit away (on Windows after 29).
        // Timed out only after a pause begun at or past the limit.
        const std::uint32_t elapsed = deadline.elapsed();
        const bool pastLimit = elapsed >= kDataTimeoutMs;
        waitFor(pastLimit ? kDataPollMs : std::min(kDataPollMs, kDataTimeoutMs - elapsed));
        if (pastLimit) return STEP_DATA_TIMEOUT;
    }
    return fixGeometry(getLE16(exchangeBuffer, datastatus::width),
                       getLE16(exchangeBuffer, datastatus::height));
}

StepResult setUpScanBuffers() {
    if (!scanState.decisions.interpolateX && !scanState.decisions.interpolateY) return STEP_OK;
    const ModelProfile& profile = *scanState.identity.profile;
    const std::uint16_t lineBytes = scanState.geometry.deviceLineBytes;

    // At most 128 KiB of scanned lines, and never more lines than a whole bed's length.
    // A line of 1 or 2 bytes gives a quotient whose low 16 bits are 0, and so the cap.
    auto blockLines = static_cast<std::uint16_t>(lineBytes != 0 ? kReadBlockBytes / lineBytes : 0);
    const auto cap = static_cast<std::uint16_t>(static_cast<std::uint32_t>(profile.maxResolution) *
                                                profile.bedMaxY / profile.baseResolution);
    if (blockLines == 0 || blockLines > cap) blockLines = cap;
    scanState.buffers.blockLines = blockLines;
    if (!allocScanBuffer(scanState.buffers.blockBuffer, static_cast<std::uint32_t>(blockLines) * lineBytes))
        return STEP_OUT_OF_MEMORY;
    scanState.cursors.blockLinesLeft = 0;

    if (scanState.decisions.interpolateY) {
        if (!allocScanBuffer(scanState.buffers.previousLine, lineBytes)) return STEP_OUT_OF_MEMORY;
        // Room for the largest group the requested resolution produces, and never less
        // than the profile's own sizing.
        std::uint16_t groupLines = profile.maxOutputResolution / profile.maxResolution;
        const std::uint16_t largest =
            largestBlendGroup(scanState.decisions.requestedResolution, profile.maxResolution);
        if (largest > groupLines) groupLines = largest;
        if (!allocScanBuffer(scanState.buffers.blendBuffer,
                             static_cast<std::uint32_t>(groupLines) * lineBytes))
            return STEP_OUT_OF_MEMORY;
        scanState.buffers.blendBufferLines = groupLines;
        scanState.cursors.blendLinesLeft = 0;
    }

    setUpInterpolation();

    if (scanState.decisions.bilevel) {
        if (!allocScanBuffer(scanState.buffers.bilevelLine, scanState.geometry.outputLineLength))
            return STEP_OUT_OF_MEMORY;
        chooseBinarizer();
    }
    return STEP_OK;
}

StepResult stopScanCommand() {
    setExchangeLengths(0, 0);
    commandBytes(SLOT_SCAN)[kScanControlByte] = kStopByte;
    return runCommand(SLOT_SCAN);
}

}  // namespace quillon
