// What one image holds, as the scan makes its rows and the writers take them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::host {

// Rows are handed over in the driver's own layout: bi-level rows packed eight pixels to a
// byte, first pixel in the top bit, 1 = black; 16-bit samples as native (little-endian)
// uint16; colour interleaved R, G, B.
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 1;            // 1 or 3
    int bitDepth = 8;            // 1, 8 or 16
    int significantBits = 0;     // scanner bits behind scaled 16-bit samples (0: all)
    std::uint32_t maxValue = 0;  // samples stored unscaled up to this value (0: full range)
    std::uint32_t dpiX = 0;      // the resolution the pixels really have, across and down
    std::uint32_t dpiY = 0;
    // Colour as three planes: every row of red, then of green, then of blue, each row one
    // channel's samples. Only writers that take planes are given such images.
    bool planar = false;
};

inline std::size_t rowBytes(const ImageInfo& info) {
    if (info.bitDepth == 1) return (static_cast<std::size_t>(info.width) + 7) / 8;
    return static_cast<std::size_t>(info.width) * (info.planar ? 1 : info.channels) * (info.bitDepth / 8);
}

}  // namespace quillon::host
