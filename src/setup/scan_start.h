// Starting a scan pass, fixing its geometry and buffers, and stopping the scanner.
#pragma once

#include "common/step_result.h"

namespace quillon {

// Runs the set-up steps and the start of one pass on the block (the host's or passCopy)
// and writes the outcome into it; returns true when the pass runs. Which pass it is, and
// the host geometry, are image/colour_passes' business.
bool startScanPass(void* block);

StepResult sendScanCommand();
StepResult awaitScanData();
StepResult setUpScanBuffers();
StepResult stopScanCommand();

}  // namespace quillon
