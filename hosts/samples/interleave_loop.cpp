// The colour interleave, one sample at a time: the reference every vector path matches.
#include "samples/sample_paths.h"

namespace quillon::host::plain {

// n counts pixels, so out takes 3 * n bytes.
void interleave8(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                 const std::uint8_t* blue, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[3 * i] = red[i];
        out[3 * i + 1] = green[i];
        out[3 * i + 2] = blue[i];
    }
}

// n counts samples a channel, so out takes 6 * n bytes. Each sample's two bytes are copied in the
// order they come: green's sample 1, its bytes 2 and 3, goes to bytes 8 and 9.
void interleave16(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                  const std::uint8_t* blue, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[6 * i] = red[2 * i];
        out[6 * i + 1] = red[2 * i + 1];
        out[6 * i + 2] = green[2 * i];
        out[6 * i + 3] = green[2 * i + 1];
        out[6 * i + 4] = blue[2 * i];
        out[6 * i + 5] = blue[2 * i + 1];
    }
}

}  // namespace quillon::host::plain
