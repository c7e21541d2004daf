// The per-line routines of a pass and their state. Chosen by the line processing at scan start (the
// interpolation set-up and chooseBinarizer); the threshold table is written by the tone-table
// step. Held here rather than in ScanState because its records are the kernels' own.
#pragma once

#include <cstdint>

#include "kernels/blend_kernel.h"
#include "kernels/widen_kernel.h"

namespace quillon {

using WidenRoutine = void (*)(std::uint8_t* output, const std::uint8_t* input);
using BinarizeRoutine = void (*)(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount);

struct LineProcessing {
    WidenState widen;
    BlendState blend;
    WidenRoutine widenLine = nullptr;
    BinarizeRoutine binarizeLine = nullptr;
    std::uint8_t thresholdTable[256] = {};
};

extern LineProcessing lineProcessing;

}  // namespace quillon
