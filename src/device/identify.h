// Attaching and identifying the scanner.
#pragma once

#include "common/step_result.h"

namespace quillon {

// The export's steps: attach, readiness with a 1-second limit, identification.
void initializeScanner(void* block);

void attachScanner(const void* block);
StepResult identifyScanner(void* block);

// Sends INQUIRY into the exchange buffer; shared with the capability report.
StepResult readInquiry();

}  // namespace quillon
