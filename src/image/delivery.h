// Delivering the scanned lines into the host's buffers; a later colour pass is started
// through image/colour_passes when the previous one is done.
#pragma once

#include <cstdint>

#include "common/step_result.h"

namespace quillon {

void scannerGetImage(void* block);

StepResult readNextBlock();
StepResult refillLines();
void convertLine(const std::uint8_t* source);

}  // namespace quillon
