#include "image/delivery.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "command/status_report.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "image/lines/interpolation.h"
#include "platform/clock.h"
#include "setup/scan_start.h"

namespace quillon {

namespace {

constexpr std::uint32_t kPassReadyWaitMs = 13000;
constexpr std::uint16_t kPassReadyTimeoutSeconds = 10;

// Polls the scanner until it is ready for the next pass or 13 s have passed. The outcome
// is not examined: the pass start that follows reports any problem.
void awaitPassReady() {
    const std::uint32_t start = platform::tickCount();
    for (;;) {
        std::uint32_t elapsed = platform::tickCount() - start;
        if (elapsed >= kPassReadyWaitMs) return;
        if (checkReady(kPassReadyTimeoutSeconds) == STEP_OK) return;
        // No pause of its own; on a virtual clock each poll costs a millisecond.
        platform::waitingFor(1);
    }
}

// Starts the second or third pass of a three-pass colour scan from passCopy. Returns
// false when the start failed and the host's status has been written.
bool startPendingPass(void* block) {
    std::uint8_t* copy = scanState.passes.passCopy;
    putLE16(copy, attributes::mode, scanState.passes.passesLeft == 2 ? MODE_CHANNEL2 : MODE_CHANNEL3);
    awaitPassReady();
    scannerStartScan(copy);
    --scanState.passes.passesLeft;
    std::int32_t status = getLEI32(copy, header::status);
    if (status == STATUS_SUCCESS) {
        // The host learns only the first pass's geometry; a later pass that differs would
        // overrun the buffers it sized from it. A first pass that failed told the host no
        // geometry at all, and an earlier scan's is no measure of this one.
        if (scanState.passes.hostGeometryKnown &&
            getLE16(copy, attributes::lineWidth) == scanState.passes.hostLineWidth &&
            getLE16(copy, attributes::lineCount) == scanState.passes.hostLineCount)
            return true;
        (void)stopScanCommand();
        status = STATUS_BAD_GEOMETRY;
    }
    abandonScan();
    writeStatus(block, status);
    return false;
}

std::uint16_t outputLineBytes() {
    return scanState.decisions.bilevel
               ? static_cast<std::uint16_t>((scanState.geometry.outputLineLength + 7u) / 8u)
               : scanState.geometry.outputLineLength;
}

}  // namespace

StepResult readNextBlock() {
    if (scanState.geometry.deviceLinesRemaining == 0) return STEP_OK;
    std::uint16_t lines;
    std::uint8_t* destination;
    if (!scanState.buffers.blockBuffer.present()) {
        lines = scanState.cursors.linesThisCall;
        destination = scanState.cursors.outputCursor;
    } else {
        lines = scanState.buffers.blockLines < scanState.geometry.deviceLinesRemaining
                    ? scanState.buffers.blockLines
                    : scanState.geometry.deviceLinesRemaining;
        destination = scanState.buffers.blockBuffer.data;
    }
    scanState.cursors.blockLinesLeft = lines;
    scanState.geometry.deviceLinesRemaining =
        static_cast<std::uint16_t>(scanState.geometry.deviceLinesRemaining - lines);
    scanState.cursors.readCursor = destination;

    std::uint8_t* command = commandBytes(SLOT_READ);
    putBE16(command, 3, lines);  // line count, high byte first
    transferPair.in = {static_cast<std::uint32_t>(lines) * scanState.geometry.deviceLineBytes, destination};
    transferPair.out = {0, nullptr};
    return runCommandDelayed(SLOT_READ);
}

StepResult refillLines() {
    if (!scanState.buffers.blockBuffer.present() || scanState.cursors.blockLinesLeft == 0) {
        if (StepResult result = readNextBlock(); result != STEP_OK) return result;
        // The line counts of a pass always match its scanned lines; should they ever not,
        // nothing past the read block is used.
        if (scanState.buffers.blockBuffer.present() && scanState.cursors.blockLinesLeft == 0)
            return STEP_BAD_GEOMETRY;
    }
    if (scanState.decisions.interpolateY) {
        blendNextGroup();
        scanState.cursors.blendCursor = scanState.buffers.blendBuffer.data;
        std::memcpy(scanState.buffers.previousLine.data, scanState.cursors.readCursor,
                    scanState.geometry.deviceLineBytes);
        scanState.cursors.readCursor += scanState.geometry.deviceLineBytes;
        --scanState.cursors.blockLinesLeft;
    }
    return STEP_OK;
}

void convertLine(const std::uint8_t* source) {
    if (scanState.decisions.bilevel) {
        scanState.lines.widenLine(scanState.buffers.bilevelLine.data, source);
        scanState.lines.binarizeLine(scanState.cursors.outputCursor, scanState.buffers.bilevelLine.data,
                                     scanState.geometry.outputLineLength);
    } else {
        scanState.lines.widenLine(scanState.cursors.outputCursor, source);
    }
}

void scannerGetImage(void* block) {
    if (scanState.passes.passesLeft != 0 && !scanState.scanActive) {
        if (!startPendingPass(block)) return;
    }

    // After a failed read the pass cannot go on: its buffers are gone and the scanner's
    // position no longer matches the lines left. The scan ends here.
    if (scanState.scanActive && scanState.readFailed) {
        abandonScan();
        writeStatus(block, STATUS_NO_SCAN);
        return;
    }

    auto* output = static_cast<std::uint8_t*>(getPointer(block, imagerequest::outputBuffer));
    if (!scanState.scanActive || output == nullptr) {
        writeStatus(block, STATUS_NO_SCAN);
        endScan();
        return;
    }
    if (scanState.geometry.linesRemaining == 0) {
        endScan();
        putLEI32(block, imagerequest::linesDelivered, 0);
        putLEI32(block, imagerequest::linesLeft, 0);
        writeStatus(block, STATUS_SUCCESS);
        return;
    }
    scanState.cursors.outputCursor = output;
    scanState.cursors.linesThisCall =
        static_cast<std::uint16_t>(getLE32(block, imagerequest::linesRequested));
    if (scanState.geometry.linesRemaining < scanState.cursors.linesThisCall)
        scanState.cursors.linesThisCall = scanState.geometry.linesRemaining;

    const std::uint16_t lineStep = outputLineBytes();
    std::uint16_t count = 0;
    while (count < scanState.cursors.linesThisCall) {
        if (!scanState.buffers.blendBuffer.present() || scanState.cursors.blendLinesLeft == 0) {
            if (StepResult result = refillLines(); result != STEP_OK) {
                reportStepResult(block, result);
                releaseScanBuffers();
                scanState.readFailed = true;
                return;
            }
        }
        if (!scanState.buffers.blockBuffer.present()) {
            count = scanState.cursors.linesThisCall;  // the one READ put every line of this call in place
            break;
        }
        if (scanState.decisions.interpolateY) {
            convertLine(scanState.cursors.blendCursor);
            scanState.cursors.blendCursor += scanState.geometry.deviceLineBytes;
            --scanState.cursors.blendLinesLeft;
        } else if (scanState.decisions.interpolateX) {
            convertLine(scanState.cursors.readCursor);
            scanState.cursors.readCursor += scanState.geometry.deviceLineBytes;
            --scanState.cursors.blockLinesLeft;
        }
        ++count;
        scanState.cursors.outputCursor += lineStep;
    }

    putLEI32(block, imagerequest::linesDelivered, count);
    scanState.geometry.linesRemaining = static_cast<std::uint16_t>(scanState.geometry.linesRemaining - count);
    putLEI32(block, imagerequest::linesLeft, scanState.geometry.linesRemaining);
    if (scanState.geometry.linesRemaining == 0) {
        endScan();
        if (scanState.passes.passesLeft == 0) scanState.passes.multiPass = false;
    }
    writeStatus(block, STATUS_LINES_DELIVERED);
}

}  // namespace quillon
