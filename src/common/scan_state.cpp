#include "common/scan_state.h"

namespace quillon {

ScanState scanState;

void releaseScanBuffers() {
    releaseScanBuffer(scanState.blockBuffer);
    releaseScanBuffer(scanState.previousLine);
    releaseScanBuffer(scanState.blendBuffer);
    releaseScanBuffer(scanState.bilevelLine);
}

void endScan() {
    releaseScanBuffers();
    scanState.interpolateY = false;
    scanState.scanActive = false;
    scanState.interpolateX = false;
}

void abandonScan() {
    endScan();
    scanState.passesLeft = 0;
    scanState.multiPass = false;
}

}  // namespace quillon
