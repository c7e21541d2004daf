// SET WINDOW: the scan area in base-resolution pixels, and the custom pattern.
#pragma once

#include "common/step_result.h"

namespace quillon {

StepResult sendWindow();

}  // namespace quillon
