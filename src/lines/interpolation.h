// Binding the widening and blending kernels to the scan: set-up, and the per-line routines
// that the delivery loop calls.
#pragma once

#include <cstdint>

namespace quillon {

// Starts the horizontal and vertical interpolation state of a pass and picks widenLine.
void setUpInterpolation();

// Widen one scanned or blended line of deviceLineBytes bytes into output.
void widenLine8(std::uint8_t* output, const std::uint8_t* input);
void widenLine16(std::uint8_t* output, const std::uint8_t* input);

// Builds the group of the scanned line at readCursor in blendBuffer and sets blendLinesLeft.
void blendNextGroup();

// The largest group (blended lines plus the scanned line) a requested resolution produces
// over scanned lines at the given resolution.
std::uint16_t largestBlendGroup(std::uint16_t requestedResolution, std::uint16_t scannedResolution);

}  // namespace quillon
