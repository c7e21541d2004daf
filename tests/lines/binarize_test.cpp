/*
 * Checks how lines of grey values become one-bit lines, the first pixel in the top bit, with a 1
 * where the value is below its threshold. chooseBinarizer() reads the decisions in the global
 * scanState and leaves a line function in lineProcessing, which the tests call through that
 * pointer. Dithering keeps its pattern row in scanState between lines, so each result depends on
 * the calls before it.
 */
#include "lines/binarize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/scan_state.h"
#include "lines/line_processing.h"
#include "patterns/halftone_patterns.h"

namespace quillon {
namespace {

class Binarize : public ::testing::Test {
protected:
    void SetUp() override {
        scanState = ScanState{};
        lineProcessing = LineProcessing{};
    }
    void TearDown() override {
        scanState = ScanState{};
        lineProcessing = LineProcessing{};
    }

    void dither(const std::uint8_t* pattern, std::uint16_t n) {
        scanState.decisions.plainThreshold = false;
        scanState.decisions.patternData = pattern;
        scanState.decisions.patternSize = n;
        // Starts off row 0 so that the tests can see chooseBinarizer() reset the row when it picks
        // dithering.
        scanState.cursors.patternRow = 7;
        chooseBinarizer();
    }
};

TEST_F(Binarize, ChoosesByThePlainThresholdFlag) {
    scanState.decisions.plainThreshold = true;
    scanState.cursors.patternRow = 3;
    chooseBinarizer();
    EXPECT_EQ(lineProcessing.binarizeLine, &thresholdLine);
    EXPECT_EQ(scanState.cursors.patternRow, 3);
    dither(builtInPatternPointers[0], 8);
    EXPECT_EQ(lineProcessing.binarizeLine, &ditherLine);
    EXPECT_EQ(scanState.cursors.patternRow, 0);
}

TEST_F(Binarize, PatternRowRunsOnOverLinesAndWrapsAfterN) {
    dither(builtInPatternPointers[11], 2);
    const std::vector<std::uint8_t> grey(9, 150);
    // The ninth pixel lands in the top bit of the second byte, and the bits after it are 0. Row 0
    // gives 01 repeated, row 1 gives 10 repeated, and the third line is back on row 0.
    const std::uint8_t expected[][2] = {{0x55, 0x00}, {0xAA, 0x80}, {0x55, 0x00}};
    for (const auto& line : expected) {
        std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        lineProcessing.binarizeLine(out, grey.data(), 9);
        EXPECT_EQ(out[0], line[0]);
        EXPECT_EQ(out[1], line[1]);
        EXPECT_EQ(out[2], 0xEE);
    }
    EXPECT_EQ(scanState.cursors.patternRow, 1);
}

TEST_F(Binarize, LineOfNoPixelsWritesNothingButAdvancesTheRow) {
    dither(builtInPatternPointers[4], 6);
    std::uint8_t out = 0xEE;
    const std::uint8_t grey = 0;
    lineProcessing.binarizeLine(&out, &grey, 0);
    EXPECT_EQ(out, 0xEE);
    EXPECT_EQ(scanState.cursors.patternRow, 1);
}

TEST_F(Binarize, DitherReadsTheRowOfTheLine) {
    // Pattern 10 (3 x 3), grey 128: row 0 (40 150 84) -> 010, row 1 (216 128 172) -> 101,
    // row 2 (106 194 62) -> 010; the column restarts on each line.
    dither(builtInPatternPointers[10], 3);
    const std::vector<std::uint8_t> grey(8, 128);
    // The last repeat is cut after two pixels: 010 010 01 is 0x49 and 101 101 10 is 0xB6. The
    // fourth line wraps to row 0.
    const std::uint8_t expected[] = {0x49, 0xB6, 0x49, 0x49};
    for (std::uint8_t byte : expected) {
        std::uint8_t out = 0;
        lineProcessing.binarizeLine(&out, grey.data(), 8);
        EXPECT_EQ(out, byte);
    }
}

TEST_F(Binarize, CustomPatternOfSideOneIsAFixedThreshold) {
    const std::uint8_t pattern[1] = {100};
    dither(pattern, 1);
    // The comparison is strict: 99 gives 1, but 100 itself gives 0.
    const std::uint8_t grey[8] = {0, 99, 100, 101, 255, 98, 100, 50};
    std::uint8_t out = 0;
    lineProcessing.binarizeLine(&out, grey, 8);
    EXPECT_EQ(out, 0xC5);  // 1 1 0 0 0 1 0 1
    EXPECT_EQ(scanState.cursors.patternRow, 0);
}

TEST_F(Binarize, ThresholdUsesTheScanTable) {
    scanState.decisions.plainThreshold = true;
    for (int v = 0; v < 256; ++v) lineProcessing.thresholdTable[v] = static_cast<std::uint8_t>(255 - v);
    chooseBinarizer();
    const std::uint8_t grey[4] = {0, 127, 128, 255};
    std::uint8_t out = 0xEE;
    lineProcessing.binarizeLine(&out, grey, 4);
    // The four unused low bits come out 0, whatever the byte held before.
    EXPECT_EQ(out, 0x30);  // 255-v below 128 from v = 128 on: 0 0 1 1
}

}  // namespace
}  // namespace quillon
