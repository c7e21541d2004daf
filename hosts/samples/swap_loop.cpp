// The byte swap of 16-bit samples, one sample at a time.
#include "samples/sample_paths.h"

namespace quillon::host::plain {

void swap16(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t low = in[2 * i];
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = low;
    }
}

}  // namespace quillon::host::plain
