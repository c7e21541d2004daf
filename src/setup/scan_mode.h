// The first set-up step of a pass: the scan's decisions and the 11-byte mode page.
#pragma once

#include "common/step_result.h"

namespace quillon {

StepResult sendScanMode();

}  // namespace quillon
