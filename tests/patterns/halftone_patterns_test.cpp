#include "patterns/halftone_patterns.h"

#include <gtest/gtest.h>

#include <vector>

#include "halftone.h"

namespace quillon {
namespace {

std::vector<std::uint8_t> pattern(int i) {
    const std::size_t entries = static_cast<std::size_t>(patternSizeTable[i]) * patternSizeTable[i];
    return std::vector<std::uint8_t>(builtInPatternPointers[i], builtInPatternPointers[i] + entries);
}

// The emulated scanner keeps its own copy of the numbered patterns, written apart from the
// driver's: a typo in either table shows here.
TEST(HalftonePatterns, MatchTheEmulatedScannersTable) {
    ASSERT_EQ(kBuiltInPatternCount, talvex::kBuiltInPatternCount);
    for (int i = 0; i < kBuiltInPatternCount; ++i) {
        const talvex::HalftonePattern device = talvex::builtInPattern(i);
        ASSERT_EQ(patternSizeTable[i], device.side) << "pattern " << i;
        EXPECT_EQ(pattern(i),
                  std::vector<std::uint8_t>(device.entries, device.entries + device.side * device.side))
            << "pattern " << i;
        // The capability report's pairs: the number and the size code side * 16 + side.
        EXPECT_EQ(builtInHalftoneList[2 * i], i);
        EXPECT_EQ(builtInHalftoneList[2 * i + 1], device.side * 16 + device.side) << "pattern " << i;
    }
    EXPECT_EQ(singleThresholdPattern[0], 128);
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
