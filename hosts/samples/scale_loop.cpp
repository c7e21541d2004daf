// Scaling to 16 bits, one sample at a time.
#include "samples/sample_paths.h"

namespace quillon::host::plain {

// The sample's top bits repeated below it until all 16 are filled.
inline std::uint32_t scaleOne(std::uint32_t v, unsigned bits) {
    const std::uint32_t top = v << (16 - bits);
    std::uint32_t scaled = top;
    for (unsigned shift = bits; shift < 16; shift += bits) scaled |= top >> shift;
    return scaled;
}

void scale16(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits) {
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = scaleOne((in[2 * i] | in[2 * i + 1] << 8) & mask, bits);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace quillon::host::plain
