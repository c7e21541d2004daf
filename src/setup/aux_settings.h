// The optional extended settings and scan options, sent only to scanners that announce them.
#pragma once

#include "common/step_result.h"

namespace quillon {

StepResult sendExtendedSettings();
StepResult sendScanOptions();

}  // namespace quillon
