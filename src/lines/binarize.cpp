#include "lines/binarize.h"

#include "common/scan_state.h"
#include "kernels/kernel_table.h"
#include "lines/line_processing.h"

namespace quillon {

void chooseBinarizer() {
    if (scanState.decisions.plainThreshold) {
        lineProcessing.binarizeLine = thresholdLine;
    } else {
        scanState.cursors.patternRow = 0;
        lineProcessing.binarizeLine = ditherLine;
    }
}

void ditherLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount) {
    const std::uint16_t n = scanState.decisions.patternSize;
    const std::uint8_t* row =
        scanState.decisions.patternData + static_cast<std::uint32_t>(scanState.cursors.patternRow) * n;
    kernels::kernelTable().ditherPack(output, input, pixelCount, row, n);
    // The row runs on from line to line, also over a line of no pixels.
    scanState.cursors.patternRow = static_cast<std::uint16_t>(scanState.cursors.patternRow + 1);
    if (scanState.cursors.patternRow == n) scanState.cursors.patternRow = 0;
}

void thresholdLine(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount) {
    kernels::kernelTable().thresholdPack(output, input, pixelCount, lineProcessing.thresholdTable);
}

}  // namespace quillon
