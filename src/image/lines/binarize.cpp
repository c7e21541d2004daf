/*
 * Turns grey lines into packed one-bit lines through a function pointer in scanState.
 * chooseBinarizer has to set it before lines go through it; dithering then takes one pattern row
 * per call, so lines must come in order.
 */
#include "image/lines/binarize.h"

#include "common/scan_state.h"
#include "image/kernels/binarize_kernel.h"

namespace quillon {

void chooseBinarizer() {
    if (scanState.plainThreshold) {
        scanState.binarizeLine = thresholdLine;
    } else {
        scanState.patternRow = 0;
        scanState.binarizeLine = ditherLine;
    }
}

void ditherLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount) {
    const std::uint16_t n = scanState.patternSize;
    const std::uint8_t* row = scanState.patternData + static_cast<std::uint32_t>(scanState.patternRow) * n;
    ditherPack(output, input, pixelCount, row, n);
    // The row runs on from line to line, also over a line of no pixels.
    scanState.patternRow = static_cast<std::uint16_t>(scanState.patternRow + 1);
    // With a pattern size of 4 the rows run 0, 1, 2, 3, 0.
    if (scanState.patternRow == n) scanState.patternRow = 0;
}

void thresholdLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount) {
    thresholdPack(output, input, pixelCount, scanState.thresholdTable);
}

}  // namespace quillon
