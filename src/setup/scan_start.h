// Starting a scan pass, fixing its geometry and buffers, and stopping a scan.
#pragma once

#include "common/step_result.h"

namespace quillon {

void scannerStartScan(void* block);
void scannerAbortScan(void* block);

StepResult sendScanCommand();
StepResult awaitScanData();
StepResult setUpScanBuffers();
StepResult stopScanCommand();

}  // namespace quillon
