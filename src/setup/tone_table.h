// SEND TONE TABLE for the pass's channel, and the library's own threshold table.
#pragma once

#include "interface/step_result.h"

namespace quillon {

StepResult sendToneTable();

}  // namespace quillon
