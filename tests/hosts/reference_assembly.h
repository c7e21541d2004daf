// The hosts' row loops as they were first written, one sample at a time: the oracle that the
// loops of sample_loops.h are held to, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/image_assembly.h"

namespace quillon::host::reference {

// Channel images of `bytes`-byte samples into interleaved pixels.
inline void interleave(std::uint8_t* out, const std::uint8_t* const sources[3], std::size_t n,
                       std::size_t bytes) {
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            for (std::size_t b = 0; b < bytes; ++b) *out++ = sources[c][i * bytes + b];
}

inline void scale16(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t v = scaleTo16(static_cast<std::uint16_t>(in[2 * i] | in[2 * i + 1] << 8), bits);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

inline void swap16(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i + 1 < 2 * n; i += 2) {
        out[i] = in[i + 1];
        out[i + 1] = in[i];
    }
}

}  // namespace quillon::host::reference
