// The optional extended settings and scan options, sent only to scanners that announce them.
#pragma once

#include "common/step_result.h"

namespace quillon {

StepResult sendExtendedSettings();
// Whether the scanner can be asked for samples of this width in the size the lines are laid
// out for: any width up to 8 (one byte), and 10 or 12 (two bytes) through the extended
// settings. Other two-byte widths would go out as 8-bit samples into two-byte slots.
bool sampleWidthAvailable(std::uint16_t sampleBits);
StepResult sendScanOptions();

}  // namespace quillon
