/*
 * Tries five filters on a row, keeps the one whose filtered bytes have the smallest sum of
 * magnitudes, writes the row through it and returns its number.
 */
#include "samples/filter_support.h"
#include "samples/sample_paths.h"

namespace quillon::host::plain {

unsigned filterRow(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                   std::size_t pixelBytes) {
    unsigned best = 0;
    std::uint64_t bestSum = filters::filterSum(0, row, above, 0, n, pixelBytes);
    for (unsigned f = 1; f < 5; ++f) {
        const std::uint64_t sum = filters::filterSum(f, row, above, 0, n, pixelBytes);
        // Strictly less: a tie keeps the lower number, as in the vector paths.
        if (sum < bestSum) best = f, bestSum = sum;
    }
    filters::filterBytes(best, out, row, above, 0, n, pixelBytes);
    return best;
}

}  // namespace quillon::host::plain
