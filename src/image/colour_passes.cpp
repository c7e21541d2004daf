#include "image/colour_passes.h"

#include "command/executor.h"
#include "command/status_report.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/deadline.h"
#include "common/scan_state.h"
#include "platform/clock.h"
#include "setup/scan_start.h"

namespace quillon {

namespace {

constexpr std::uint32_t kPassReadyWaitMs = 13000;
constexpr std::uint16_t kPassReadyTimeoutSeconds = 10;

// Polls the scanner until it is ready for the next pass or 13 s have passed. The outcome
// is not examined: the pass start that follows reports any problem.
void awaitPassReady() {
    const Deadline deadline(kPassReadyWaitMs);
    for (;;) {
        if (deadline.reached()) return;
        if (checkReady(kPassReadyTimeoutSeconds) == STEP_OK) return;
        // No pause of its own; on a virtual clock each poll costs a millisecond.
        platform::waitingFor(1);
    }
}

bool startFirstPass(void* block) {
    ColourPasses& passes = scanState.passes;
    // A new scan gives up the passes an earlier colour scan left pending when its own start
    // failed: they would otherwise follow this scan's last line as images the host never
    // asked for.
    passes.passesLeft = 0;
    passes.multiPass = false;
    passes.hostGeometryKnown = false;
    if (!startScanPass(block)) return false;
    passes.hostLineWidth = getLE16(block, attributes::lineWidth);
    passes.hostLineCount = getLE16(block, attributes::lineCount);
    passes.hostGeometryKnown = true;
    return true;
}

// Starts the second or third pass from passCopy; a failure is written into the host's block.
bool startLaterPass(void* block) {
    ColourPasses& passes = scanState.passes;
    std::uint8_t* copy = passes.passCopy;
    putLE16(copy, attributes::mode, passes.passesLeft == 2 ? MODE_CHANNEL2 : MODE_CHANNEL3);
    awaitPassReady();
    const bool started = startScanPass(copy);
    --passes.passesLeft;
    std::int32_t status = getLEI32(copy, header::status);
    if (started) {
        // The host learns only the first pass's geometry; a later pass that differs would
        // overrun the buffers it sized from it. A first pass that failed told the host no
        // geometry at all, and an earlier scan's is no measure of this one.
        if (passes.hostGeometryKnown && getLE16(copy, attributes::lineWidth) == passes.hostLineWidth &&
            getLE16(copy, attributes::lineCount) == passes.hostLineCount)
            return true;
        (void)stopScanCommand();
        status = STATUS_BAD_GEOMETRY;
    }
    abandonScan();
    writeStatus(block, status);
    return false;
}

}  // namespace

bool startPass(PassOrder order, void* hostBlock) {
    return order == PassOrder::first ? startFirstPass(hostBlock) : startLaterPass(hostBlock);
}

void finishPass() {
    endScan();
    if (scanState.passes.passesLeft == 0) scanState.passes.multiPass = false;
}

void abandonScan() {
    endScan();
    scanState.passes.passesLeft = 0;
    scanState.passes.multiPass = false;
}

void scannerAbortScan(void* block) {
    // Colour passes still pending are given up: the next call starts nothing.
    abandonScan();
    if (reportStepResult(block, stopScanCommand())) return;
    writeStatus(block, STATUS_SUCCESS);
}

}  // namespace quillon
