// The capability report: value lists, resolutions, halftone patterns, flag words, area.
#pragma once

#include "common/step_result.h"

namespace quillon {

void scannerCapability(void* block);
StepResult reportCapabilities(void* block);

}  // namespace quillon
