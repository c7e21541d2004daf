/*
 * Pins the built-in dither patterns to known values: their side lengths, sample rows and the range
 * of their entries. The pattern helper copies a whole pattern into a vector, so the checks compare
 * by value and a mismatch prints the entries.
 */
#include "image/patterns/halftone_patterns.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

std::vector<std::uint8_t> pattern(int i) {
    // Patterns are square: side 8 gives 64 entries and side 2 gives 4.
    const std::size_t entries = static_cast<std::size_t>(patternSizeTable[i]) * patternSizeTable[i];
    return std::vector<std::uint8_t>(builtInPatternPointers[i], builtInPatternPointers[i] + entries);
}

TEST(HalftonePatterns, SidesAndSampleRows) {
    EXPECT_EQ(std::vector<std::uint16_t>(patternSizeTable, patternSizeTable + kBuiltInPatternCount),
              (std::vector<std::uint16_t>{8, 8, 8, 8, 6, 5, 5, 4, 4, 4, 3, 2}));
    EXPECT_EQ(singleThresholdPattern[0], 128);
    EXPECT_EQ(pattern(11), (std::vector<std::uint8_t>{44, 212, 156, 100}));
    EXPECT_EQ(pattern(10), (std::vector<std::uint8_t>{40, 150, 84, 216, 128, 172, 106, 194, 62}));
    const auto four = pattern(4);
    EXPECT_EQ(std::vector<std::uint8_t>(four.begin(), four.begin() + 6),
              (std::vector<std::uint8_t>{36, 44, 52, 132, 228, 220}));
    // Checking the last eight of the 64 entries also catches a pattern whose later rows are
    // shifted.
    const auto zero = pattern(0);
    EXPECT_EQ(std::vector<std::uint8_t>(zero.end() - 8, zero.end()),
              (std::vector<std::uint8_t>{137, 214, 193, 165, 126, 42, 67, 95}));
}

// No entry is 0 or 255: a grey value of 0 always dithers to 1 and 255 always to 0.
TEST(HalftonePatterns, EveryEntryBetween18And238) {
    for (int i = 0; i < kBuiltInPatternCount; ++i)
        for (std::uint8_t entry : pattern(i)) {
            EXPECT_GE(entry, 18) << "pattern " << i;
            EXPECT_LE(entry, 238) << "pattern " << i;
        }
}

}  // namespace
}  // namespace quillon
