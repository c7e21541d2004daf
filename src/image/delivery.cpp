/*
 * Fills the host's buffer with finished image lines, one request at a time. scannerGetImage starts
 * a pending colour pass if no scan is active, then loops over the requested lines, calling
 * refillLines when it has no blended line in hand; that calls readNextBlock once the current block
 * is used up. convertLine then writes the line at the output cursor, except without a block
 * buffer, when the scanned data goes straight to the host. The cursors and remaining counts in
 * scanState carry the position between calls.
 */
#include "image/delivery.h"

#include <cstring>

#include "command/command_table.h"
#include "command/executor.h"
#include "command/status_report.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "image/colour_passes.h"
#include "lines/interpolation.h"
#include "lines/line_processing.h"

namespace quillon {

namespace {

// Bytes 3 and 4 of the READ command: the line count, high byte first.
constexpr std::size_t kReadLineCount = 3;

// In bilevel mode outputLineLength counts pixels, packed eight to a byte and rounded up: 2549
// pixels take 2556 / 8 = 319 bytes. Otherwise it is already the byte count.
std::uint16_t outputLineBytes() {
    return scanState.decisions.bilevel
               ? static_cast<std::uint16_t>((scanState.geometry.outputLineLength + 7u) / 8u)
               : scanState.geometry.outputLineLength;
}

}  // namespace

StepResult readNextBlock() {
    // With no scanned lines left nothing is read and blockLinesLeft stays as it was; refillLines
    // checks for that afterwards.
    if (scanState.geometry.deviceLinesRemaining == 0) return STEP_OK;
    std::uint16_t lines;
    std::uint8_t* destination;
    if (!scanState.buffers.blockBuffer.present()) {
        // Without a block buffer one READ fetches everything this call delivers, directly into the
        // host's buffer.
        lines = scanState.cursors.linesThisCall;
        destination = scanState.cursors.outputCursor;
    } else {
        // The last block is cut to what the pass still has: with blocks of 64 lines and 10 left,
        // 10 are read.
        lines = scanState.buffers.blockLines < scanState.geometry.deviceLinesRemaining
                    ? scanState.buffers.blockLines
                    : scanState.geometry.deviceLinesRemaining;
        destination = scanState.buffers.blockBuffer.data;
    }
    scanState.cursors.blockLinesLeft = lines;
    // Counted off before the command runs, so a failed read does not restore the count;
    // scannerGetImage marks the pass as failed instead of resuming it.
    scanState.geometry.deviceLinesRemaining =
        static_cast<std::uint16_t>(scanState.geometry.deviceLinesRemaining - lines);
    scanState.cursors.readCursor = destination;

    std::uint8_t* command = commandBytes(SLOT_READ);
    putBE16(command, kReadLineCount, lines);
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
        // The copy replaces the previous line, so it must follow the blend. It is a copy and not a
        // pointer because the next READ overwrites the block buffer.
        std::memcpy(scanState.buffers.previousLine.data, scanState.cursors.readCursor,
                    scanState.geometry.deviceLineBytes);
        scanState.cursors.readCursor += scanState.geometry.deviceLineBytes;
        --scanState.cursors.blockLinesLeft;
    }
    return STEP_OK;
}

void convertLine(const std::uint8_t* source) {
    // Bilevel output takes two steps: the line is widened into bilevelLine at one byte per pixel,
    // then packed to bits in the host's buffer.
    if (scanState.decisions.bilevel) {
        lineProcessing.widenLine(scanState.buffers.bilevelLine.data, source);
        lineProcessing.binarizeLine(scanState.cursors.outputCursor, scanState.buffers.bilevelLine.data,
                                    scanState.geometry.outputLineLength);
    } else {
        lineProcessing.widenLine(scanState.cursors.outputCursor, source);
    }
}

void scannerGetImage(void* block) {
    if (scanState.passes.passesLeft != 0 && !scanState.scanActive) {
        if (!startPass(PassOrder::later, block)) return;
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
    // Keeps count within linesRemaining, so the subtraction after the loop cannot wrap: a request
    // for 100 lines with 40 left delivers 40.
    if (scanState.geometry.linesRemaining < scanState.cursors.linesThisCall)
        scanState.cursors.linesThisCall = scanState.geometry.linesRemaining;

    const std::uint16_t lineStep = outputLineBytes();
    std::uint16_t count = 0;
    while (count < scanState.cursors.linesThisCall) {
        // Without a blend buffer refillLines runs for every line, but it reads only when the block
        // is used up.
        if (!scanState.buffers.blendBuffer.present() || scanState.cursors.blendLinesLeft == 0) {
            if (StepResult result = refillLines(); result != STEP_OK) {
                // Lines already converted in this call are not reported. readFailed makes the next
                // call end the scan, as the buffers are released here.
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
        // A blended group already includes the scanned line itself, so with vertical interpolation
        // lines come only from the group, and refillLines does the counting of block lines.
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
    // linesRemaining counts output lines, not scanned ones, so the pass is finished only when the
    // host has the last blended line too.
    if (scanState.geometry.linesRemaining == 0) {
        finishPass();
    }
    writeStatus(block, STATUS_LINES_DELIVERED);
}

}  // namespace quillon
