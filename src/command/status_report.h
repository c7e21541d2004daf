// Turning a step's result into the status of the host's block.
#pragma once

#include <cstdint>

#include "common/step_result.h"

namespace quillon {

void writeStatus(void* block, std::int32_t status);

// Writes the status for a failed step and returns true; returns false for STEP_OK.
// A check condition costs a REQUEST SENSE, whose decoded sense becomes the status.
bool reportStepResult(void* block, std::uint32_t result);

}  // namespace quillon
