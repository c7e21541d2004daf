// PNG's filters one byte at a time: the plain path's loop, and the vector paths' bytes before
// and after their blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quillon::host::filters {

inline unsigned paeth(unsigned a, unsigned b, unsigned c) {
    const int p = static_cast<int>(a + b) - static_cast<int>(c);
    const int pa = std::abs(p - static_cast<int>(a)), pb = std::abs(p - static_cast<int>(b));
    const int pc = std::abs(p - static_cast<int>(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Byte i of the row less what filter f predicts for it.
inline std::uint8_t filteredByte(unsigned f, const std::uint8_t* row, const std::uint8_t* above,
                                 std::size_t i, std::size_t pixelBytes) {
    const unsigned a = i >= pixelBytes ? row[i - pixelBytes] : 0, b = above[i];
    const unsigned c = i >= pixelBytes ? above[i - pixelBytes] : 0;
    const unsigned predicted = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
    return static_cast<std::uint8_t>(row[i] - predicted);
}

// The heuristic's sum over bytes [from, to): each filtered byte's magnitude read as signed.
inline std::uint64_t filterSum(unsigned f, const std::uint8_t* row, const std::uint8_t* above,
                               std::size_t from, std::size_t to, std::size_t pixelBytes) {
    std::uint64_t sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const auto d = static_cast<std::int8_t>(filteredByte(f, row, above, i, pixelBytes));
        sum += static_cast<std::uint64_t>(d < 0 ? -d : d);
    }
    return sum;
}

inline void filterBytes(unsigned f, std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                        std::size_t from, std::size_t to, std::size_t pixelBytes) {
    for (std::size_t i = from; i < to; ++i) out[i] = filteredByte(f, row, above, i, pixelBytes);
}

}  // namespace quillon::host::filters
