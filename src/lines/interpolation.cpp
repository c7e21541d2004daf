#include "lines/interpolation.h"

#include <cstring>

#include "common/scan_state.h"
#include "device/model_profile.h"
#include "kernels/kernel_table.h"
#include "lines/line_processing.h"

namespace quillon {

void setUpInterpolation() {
    const ModelProfile& profile = *scanState.identity.profile;
    // Both differences wrap in 16 bits on purpose; the carry arithmetic is defined that way.
    lineProcessing.blend.first = true;
    lineProcessing.blend.carry = 0;
    lineProcessing.blend.excess =
        static_cast<std::uint16_t>(scanState.decisions.requestedResolution - profile.maxResolution);
    lineProcessing.widen.carry = 0;
    lineProcessing.widen.base =
        profile.horizontalLimitedToBase != 0 ? profile.baseResolution : profile.maxResolution;
    lineProcessing.widen.excess =
        static_cast<std::uint16_t>(scanState.decisions.requestedResolution - lineProcessing.widen.base);
    lineProcessing.widenLine = scanState.decisions.sampleBits > 8 ? widenLine16 : widenLine8;
}

void widenLine8(std::uint8_t* output, const std::uint8_t* input) {
    kernels::kernelTable().widenSamples8(output, input, scanState.geometry.deviceLineBytes,
                                         scanState.geometry.outputLineLength, lineProcessing.widen);
}

void widenLine16(std::uint8_t* output, const std::uint8_t* input) {
    kernels::kernelTable().widenSamples16(output, input, scanState.geometry.deviceLineBytes / 2u,
                                          scanState.geometry.outputLineLength / 2u, lineProcessing.widen);
}

void blendNextGroup() {
    const std::uint16_t lineBytes = scanState.geometry.deviceLineBytes;
    if (lineProcessing.blend.first) {
        std::memcpy(scanState.buffers.previousLine.data, scanState.cursors.readCursor, lineBytes);
        lineProcessing.blend.first = false;
    }
    std::uint16_t d = nextBlendCount(lineProcessing.blend, scanState.identity.profile->maxResolution);
    // The scan start sizes the buffer for the largest group; should a group still not fit,
    // it is cut to the buffer (fewer blended lines, the scanned line still last) rather
    // than written past its end. The carry keeps its value.
    const std::uint16_t capacity = scanState.buffers.blendBufferLines;
    if (capacity == 0) {
        scanState.cursors.blendLinesLeft = 0;
        return;
    }
    if (d >= capacity) d = static_cast<std::uint16_t>(capacity - 1);
    scanState.cursors.blendLinesLeft = static_cast<std::uint16_t>(d + 1);
    if (scanState.decisions.sampleBits > 8) {
        kernels::kernelTable().blendGroup16(scanState.buffers.blendBuffer.data,
                                            scanState.buffers.previousLine.data, scanState.cursors.readCursor,
                                            lineBytes, d);
    } else {
        kernels::kernelTable().blendGroup8(scanState.buffers.blendBuffer.data,
                                           scanState.buffers.previousLine.data, scanState.cursors.readCursor,
                                           lineBytes, d);
    }
}

std::uint16_t largestBlendGroup(std::uint16_t requestedResolution, std::uint16_t scannedResolution) {
    if (scannedResolution == 0) return 1;
    // Above the scanned resolution the carry visits every multiple of gcd(requested,
    // scanned) below scanned, so the largest group is requested / scanned rounded up. At
    // or below it the 16-bit difference wraps and the groups follow no such rule: the carry
    // sequence is run through all its states instead (it repeats within scanned steps).
    if (requestedResolution >= scannedResolution) {
        return static_cast<std::uint16_t>((requestedResolution + scannedResolution - 1u) / scannedResolution);
    }
    BlendState state;
    state.excess = static_cast<std::uint16_t>(requestedResolution - scannedResolution);
    std::uint32_t largest = 0;
    for (std::uint32_t step = 0; step < scannedResolution; ++step) {
        const std::uint32_t d = nextBlendCount(state, scannedResolution);
        if (d > largest) largest = d;
    }
    return static_cast<std::uint16_t>(largest + 1);
}

}  // namespace quillon
