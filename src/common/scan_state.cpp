/*
 * Holds the single scan state and returns it to idle when a scan ends.
 */
#include "common/scan_state.h"

namespace quillon {

ScanState scanState;

void releaseScanBuffers() {
    releaseScanBuffer(scanState.buffers.blockBuffer);
    releaseScanBuffer(scanState.buffers.previousLine);
    releaseScanBuffer(scanState.buffers.blendBuffer);
    releaseScanBuffer(scanState.buffers.bilevelLine);
}

void endScan() {
    // Absent buffers are skipped, so a partly allocated scan can end here too.
    releaseScanBuffers();
    scanState.decisions.interpolateY = false;
    scanState.scanActive = false;
    scanState.decisions.interpolateX = false;
}

}  // namespace quillon
