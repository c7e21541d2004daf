// SEND TONE TABLE for the pass's channel, and the library's own threshold table.
#pragma once

#include "common/step_result.h"

namespace quillon {

StepResult sendToneTable();

}  // namespace quillon
