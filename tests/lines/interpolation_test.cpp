/*
 * Checks the two halves of interpolation: widening a line by adding samples between its
 * neighbours, and blending extra lines between two scanned ones. setUpInterpolation() derives both
 * from the profile and the requested resolution in scanState and starts them in lineProcessing.
 * Each half adds its excess to a carry that decides how many values to insert next, so results
 * depend on the samples and lines already processed. The last test checks the bound on the size of
 * a blended group against a direct count.
 */
#include "lines/interpolation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/scan_state.h"
#include "device/model_profile.h"
#include "lines/line_processing.h"
#include "reference_kernels.h"

namespace quillon {
namespace {

// The module state of an interpolating scan, with lines and buffers the test owns.
class Interpolation : public ::testing::Test {
protected:
    void SetUp() override {
        scanState = ScanState{};
        lineProcessing = LineProcessing{};
    }
    void TearDown() override {
        scanState = ScanState{};
        lineProcessing = LineProcessing{};
    }

    // Keeps only the address of the profile, so the profile must outlive the calls that follow.
    // Calling it again within a test starts both carries afresh.
    void start(const ModelProfile& profile, std::uint16_t requested, std::uint16_t sampleBits) {
        scanState.identity.profile = &profile;
        scanState.decisions.requestedResolution = requested;
        scanState.decisions.sampleBits = sampleBits;
        setUpInterpolation();
    }

    // Stands in for the buffer set-up and the delivery loop: one-sample lines, each group
    // read out of the blend buffer before the scanned line becomes the previous one.
    std::vector<std::uint32_t> blendLines(const std::vector<std::uint32_t>& scanned, int bytesPerSample,
                                          std::uint16_t bufferLines) {
        const auto lineBytes = static_cast<std::uint16_t>(bytesPerSample);
        scanState.geometry.deviceLineBytes = lineBytes;
        // The 8 spare bytes after the blend buffer keep their 0xEE unless a group is written past
        // its end.
        std::vector<std::uint8_t> previous(lineBytes), buffer(bufferLines * lineBytes + 8, 0xEE),
            line(lineBytes);
        scanState.buffers.previousLine.data = previous.data();
        scanState.buffers.blendBuffer.data = buffer.data();
        scanState.buffers.blendBufferLines = bufferLines;
        std::vector<std::uint32_t> out;
        for (std::uint32_t v : scanned) {
            reference::storeSample(line.data(), 0, v, bytesPerSample);
            scanState.cursors.readCursor = line.data();
            blendNextGroup();
            // blendNextGroup() leaves the size of its group in blendLinesLeft. The next call fills
            // the buffer from the start again, so the group is copied out first.
            for (int k = 0; k < scanState.cursors.blendLinesLeft; ++k) {
                out.push_back(reference::loadSample(buffer.data() + k * lineBytes, 0, bytesPerSample));
            }
            // Copies the bytes into storage of the same size, so the pointer held in
            // scanState.buffers still points at the previous line.
            previous = line;
        }
        EXPECT_EQ(buffer[bufferLines * lineBytes], 0xEE) << "a group ran past the blend buffer";
        return out;
    }
};

TEST_F(Interpolation, SetUpStartsBothDirections) {
    // Values that set-up must replace, so that leftovers of an earlier scan would show.
    lineProcessing.widen = {1, 2, 3};
    lineProcessing.blend = {false, 5, 6};
    start(profile300, 1200, 8);
    // Widening starts from the base resolution, 1200 - 300 = 900, but blending starts from the
    // scanned one, here twice the base: 1200 - 600 = 600.
    EXPECT_EQ(lineProcessing.widen.base, 300);
    EXPECT_EQ(lineProcessing.widen.excess, 900);
    EXPECT_EQ(lineProcessing.widen.carry, 0);
    EXPECT_TRUE(lineProcessing.blend.first);
    EXPECT_EQ(lineProcessing.blend.excess, 600);
    EXPECT_EQ(lineProcessing.blend.carry, 0);
    EXPECT_EQ(lineProcessing.widenLine, &widenLine8);

    start(profile600, 804, 12);
    EXPECT_EQ(lineProcessing.widen.base, 600);
    EXPECT_EQ(lineProcessing.widen.excess, 204);
    EXPECT_EQ(lineProcessing.blend.excess,
              static_cast<std::uint16_t>(804 - 1200));  // wraps; unused without blending
    EXPECT_EQ(lineProcessing.widenLine, &widenLine16);
}

TEST_F(Interpolation, WithoutTheBaseLimitTheLineIsTakenAtTheScannedResolution) {
    // A copy, so that the change does not reach the profile the other tests share.
    ModelProfile unlimited = profile600;
    unlimited.horizontalLimitedToBase = 0;
    start(unlimited, 2400, 8);
    EXPECT_EQ(lineProcessing.widen.base, 1200);
    EXPECT_EQ(lineProcessing.widen.excess, 1200);
}

TEST_F(Interpolation, WidensOneByteLinesWithTheCarryRunningOn) {
    start(profile300, 450, 8);
    scanState.geometry.deviceLineBytes = 3;
    scanState.geometry.outputLineLength = 4;
    const std::uint8_t in[3] = {10, 20, 30};
    std::uint8_t out[6] = {0, 0, 0, 0, 0xEE, 0xEE};
    // The excess is 150 over a base of 300, so every second sample gets one value inserted before
    // it: 10, then 15 and 20, then 30. A carry of 150 is left for the next line.
    lineProcessing.widenLine(out, in);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6),
              (std::vector<std::uint8_t>{10, 15, 20, 30, 0xEE, 0xEE}));
    // With 150 carried in, the first sample already gets an insert, blended with itself: 10, 10,
    // then 20, then 25. The output length of 4 cuts off the final 30.
    lineProcessing.widenLine(out, in);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6),
              (std::vector<std::uint8_t>{10, 10, 20, 25, 0xEE, 0xEE}));
    EXPECT_EQ(lineProcessing.widen.carry, 0);
}

TEST_F(Interpolation, WidensTwoByteLinesCountingSamplesInBytes) {
    start(profile300, 600, 16);
    // An odd byte count holds two whole samples; the stray byte is never read as a sample.
    scanState.geometry.deviceLineBytes = 5;
    scanState.geometry.outputLineLength = 8;
    const std::vector<std::uint8_t> in = {0xE8, 0x03, 0xB8, 0x0B, 0xFF};  // 1000, 3000
    std::vector<std::uint8_t> out(10, 0xEE);
    lineProcessing.widenLine(out.data(), in.data());
    // Samples are stored low byte first: 1000, 1000, 2000, 3000, where 2000 (0x07D0) is the
    // midpoint.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xE8, 0x03, 0xE8, 0x03, 0xD0, 0x07, 0xB8, 0x0B, 0xEE, 0xEE}));
}

TEST_F(Interpolation, BlendsTheGroupsOfEachRatio) {
    struct Row {
        const ModelProfile* profile;
        std::uint16_t requested;
        int bytes;
        std::vector<std::uint32_t> scanned, delivered;
    };
    // Each group holds the blended lines and then the scanned line itself. At 900 over 600 the
    // carry gains 300 a line, so groups of one and two alternate: 10, then 15 and 20, then 30,
    // then 35 and 40. Halves are cut down, so the blend of 0 and 1 is 0.
    const Row rows[] = {
        // The first line is blended with itself.
        {&profile300, 1200, 1, {0, 100}, {0, 0, 50, 100}},
        {&profile300, 900, 1, {10, 20, 30, 40}, {10, 15, 20, 30, 35, 40}},
        {&profile300, 2400, 1, {100, 200}, {100, 100, 100, 100, 125, 150, 175, 200}},
        {&profile300, 1200, 1, {0, 1}, {0, 0, 0, 1}},
        {&profile600, 2400, 2, {1000, 3000}, {1000, 1000, 2000, 3000}},
    };
    for (const Row& row : rows) {
        start(*row.profile, row.requested, row.bytes == 2 ? 16 : 8);
        EXPECT_EQ(blendLines(row.scanned, row.bytes, 4), row.delivered) << row.requested;
    }
}

TEST_F(Interpolation, GroupsLargerThanTheBufferAreCutToIt) {
    // 4800 dpi over 600 needs groups of 8; a 4-line buffer gets 3 blended lines and the line.
    start(profile300, 4800, 8);
    EXPECT_EQ(blendLines({0, 200}, 1, 4), (std::vector<std::uint32_t>{0, 0, 0, 0, 50, 100, 150, 200}));
    start(profile300, 4800, 8);
    // With no room for even one line the group is empty, and the guard check then covers the first
    // byte of the buffer.
    EXPECT_EQ(blendLines({0, 200}, 1, 0), (std::vector<std::uint32_t>{}));
}

TEST_F(Interpolation, LargestGroupBoundsEveryGroupOfTheRatio) {
    struct Row {
        std::uint16_t requested, scanned, largest;
    };
    // The bound is the ratio rounded up: 2400 / 600 gives 4, but 2401 / 600 gives 5. For 599 over
    // 600 the difference wraps to 65535, which holds 109 whole steps of 600; with the scanned line
    // that makes 110.
    const Row rows[] = {{1200, 600, 2},
                        {900, 600, 2},
                        {2400, 600, 4},
                        {2401, 600, 5},
                        {4800, 1200, 4},
                        {601, 600, 2},
                        {600, 600, 1},
                        {65535, 600, 110},
                        {65535, 1200, 55},
                        // Below the scanned resolution the 16-bit difference wraps into huge groups.
                        {599, 600, 110},
                        {300, 600, 110},
                        {0, 1200, 55}};
    for (const Row& row : rows) {
        EXPECT_EQ(largestBlendGroup(row.requested, row.scanned), row.largest)
            << row.requested << "/" << row.scanned;
    }
    // The bound is reached and never passed over a whole carry cycle.
    for (std::uint16_t scanned : {600, 1200}) {
        // The counter is 32 bits wide because a 16-bit one could never pass 65535 and end the
        // loop. Above 5000 it moves in steps of 211 to keep the run short.
        for (std::uint32_t requested = 1; requested <= 65535; requested += requested < 5000 ? 1 : 211) {
            BlendState state;
            state.excess = static_cast<std::uint16_t>(requested - scanned);
            std::uint32_t largest = 0;
            // A rare large group may come only at the end of the cycle: 601 over 600 adds 1 to the
            // carry for each line, so its one group of two comes on the 600th.
            for (int i = 0; i < scanned; ++i) {
                // nextBlendCount() counts only the blended lines, so the scanned line is added.
                const std::uint32_t size = nextBlendCount(state, scanned) + 1u;
                largest = size > largest ? size : largest;
            }
            ASSERT_EQ(largestBlendGroup(static_cast<std::uint16_t>(requested), scanned), largest)
                << requested << "/" << scanned;
        }
    }
}

}  // namespace
}  // namespace quillon
