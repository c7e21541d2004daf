/*
 * Works out how many blended lines go before each scanned line and writes the group: the blended
 * lines first, then the scanned line itself.
 */
#include "kernels/blend_kernel.h"

#include "kernels/blend_columns.h"
#include "kernels/kernel_paths.h"

namespace quillon {

std::uint16_t nextBlendCount(BlendState& state, std::uint16_t scannedResolution) {
    // The sum wraps in 16 bits on purpose, as the carry arithmetic is defined.
    const auto t = static_cast<std::uint16_t>(state.excess + state.carry);
    // The remainder spreads the extra lines evenly: excess 100 at scanned resolution 200 gives
    // counts 0, 1, 0, 1. The divisor must not be zero.
    state.carry = static_cast<std::uint16_t>(t % scannedResolution);
    return static_cast<std::uint16_t>(t / scannedResolution);
}

namespace kernels::plain {

void blendGroup8(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                 std::uint16_t lineBytes, std::uint16_t d) {
    blendColumns<OneByte>(group, previous, current, lineBytes, d, 0, lineBytes);
    // For d = 0 nothing is blended and this copy is the whole group.
    std::memcpy(group + static_cast<std::uint32_t>(d) * lineBytes, current, lineBytes);
}

void blendGroup16(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                  std::uint16_t lineBytes, std::uint16_t d) {
    blendColumns<TwoBytes>(group, previous, current, lineBytes, d, 0, lineBytes / 2u);
    std::memcpy(group + static_cast<std::uint32_t>(d) * lineBytes, current, lineBytes);
}

}  // namespace kernels::plain

}  // namespace quillon
