/*
 * Checks the routines that fill the gap between two scan lines: they write d lines blended from
 * the previous line towards the current one, then a copy of the current line. It also checks
 * nextBlendCount, which supplies d for each scan line and keeps the remainder in a carry between
 * calls. Hand-worked groups fix rounding, byte order and line order; the wider tests compare whole
 * buffers, marker bytes included, with the reference routines.
 */
#include "kernels/blend_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel_tables.h"
#include "reference_kernels.h"

namespace quillon {
namespace {

using BlendFunction = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint16_t,
                               std::uint16_t);

// The blend routines of one kernel table: one takes one-byte samples, two takes two-byte samples.
struct BlendPath {
    std::string name;
    BlendFunction one;
    BlendFunction two;
};

std::vector<BlendPath> blendPaths() {
    std::vector<BlendPath> paths;
    for (const auto& [name, table] : kernelTablesUnderTest())
        paths.push_back({name, table->blendGroup8, table->blendGroup16});
    return paths;
}

// Lines are given as sample values and turned into bytes by the test. group holds d + 1 lines, the
// blended ones first and the current line last.
struct BlendCase {
    const char* what;
    int bytesPerSample;
    std::vector<std::uint32_t> previous;
    std::vector<std::uint32_t> current;
    std::uint16_t d;
    std::vector<std::vector<std::uint32_t>> group;
};

const BlendCase kBlendCases[] = {
    {"one blended line", 1, {0}, {100}, 1, {{50}, {100}}},
    {"three blended lines", 1, {100}, {200}, 3, {{125}, {150}, {175}, {200}}},
    {"truncation", 1, {0}, {1}, 1, {{0}, {1}}},
    {"no blended line", 1, {7, 8}, {9, 10}, 0, {{9, 10}}},
    {"two-byte samples, each position its own",
     2,
     {1000, 0},
     {3000, 65535},
     1,
     {{2000, 32767}, {3000, 65535}}},
    {"two blended two-byte lines", 2, {65535}, {0}, 2, {{43690}, {21845}, {0}}},
};

TEST(BlendKernel, WritesTheExpectedGroup) {
    for (const BlendPath& path : blendPaths()) {
        for (const BlendCase& c : kBlendCases) {
            SCOPED_TRACE(path.name + ": " + c.what);
            const int b = c.bytesPerSample;
            // The kernels take the line length in bytes, not samples: two two-byte samples make 4.
            const auto lineBytes = static_cast<std::uint16_t>(c.current.size() * b);
            std::vector<std::uint8_t> previous(lineBytes), current(lineBytes), expected;
            for (std::uint32_t i = 0; i < c.current.size(); ++i) {
                reference::storeSample(previous.data(), i, c.previous[i], b);
                reference::storeSample(current.data(), i, c.current[i], b);
            }
            for (const auto& line : c.group) {
                for (std::uint32_t v : line) {
                    // Bytes are pushed low byte first whatever the host's order: 2000 is 0x07D0
                    // and becomes D0, 07.
                    for (int k = 0; k < b; ++k) expected.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                }
            }
            expected.resize(expected.size() + 8, 0xEE);
            std::vector<std::uint8_t> group(expected.size(), 0xEE);
            (b == 1 ? path.one : path.two)(group.data(), previous.data(), current.data(), lineBytes, c.d);
            EXPECT_EQ(group, expected);
        }
    }
}

TEST(BlendKernel, MatchesTheReferenceForEveryGroupSizeAndLength) {
    // Group sizes of the profiles (1 to 4), whole-number and odd divisors beyond them, the
    // sizes at which the exact multipliers run out, and the largest d a 16-bit carry allows.
    const std::uint16_t ds[] = {0,  1,  2,   3,   4,   5,   6,   7,   8,   9,   15,  16,
                                31, 63, 100, 108, 127, 128, 129, 200, 255, 256, 257, 1000};
    // Odd lengths run with two-byte samples too. For 15 bytes the reference blends 7 samples and
    // leaves the last byte of each blended line unwritten, while the final copy takes all 15; the
    // kernels must match both.
    const std::uint16_t lengths[] = {0,  1,  2,  3,  15, 16, 17,  31,  32,   33,
                                     47, 48, 49, 63, 64, 65, 100, 101, 5100, 5101};
    std::mt19937 random(4);
    for (const BlendPath& path : blendPaths()) {
        for (int b : {1, 2}) {
            for (std::uint16_t d : ds) {
                for (std::uint16_t lineBytes : lengths) {
                    // Bounds time and memory: with these values it skips d = 1000 at 5100 and 5101
                    // bytes and nothing else.
                    if (static_cast<std::uint32_t>(d) * lineBytes > 2000000) continue;
                    std::vector<std::uint8_t> previous(lineBytes + 1u),
                        current(lineBytes + 1u);  // never null
                    // Mode 0 sets the previous line to all ones and mode 1 the current line, which
                    // pushes the weighted sums towards their maximum; mode 2 leaves both random.
                    const int mode = static_cast<int>(random() % 3);
                    for (std::uint16_t i = 0; i < lineBytes; ++i) {
                        previous[i] = mode == 0 ? 0xFF : static_cast<std::uint8_t>(random());
                        current[i] = mode == 1 ? 0xFF : static_cast<std::uint8_t>(random());
                    }
                    std::vector<std::uint8_t> group((d + 1u) * lineBytes + 40, 0xA7);
                    std::vector<std::uint8_t> expected = group;
                    reference::blendGroup(expected.data(), previous.data(), current.data(), lineBytes, d, b);
                    (b == 1 ? path.one : path.two)(group.data(), previous.data(), current.data(), lineBytes,
                                                   d);
                    ASSERT_EQ(group, expected)
                        << path.name << ": " << b << "-byte, d " << d << ", " << lineBytes << " bytes";
                }
            }
        }
    }
}

TEST(BlendKernel, LargestPossibleGroupMatchesTheReference) {
    // d = 65535 makes the divisor 65536, past every 16-bit quantity.
    const std::uint8_t previous[4] = {0xFF, 0xFF, 0, 0x80};
    // Read as two-byte samples, the lines run from 65535 down to 32512 and from 32768 up to 65535.
    const std::uint8_t current[4] = {0, 0x7F, 0xFF, 0xFF};
    for (const BlendPath& path : blendPaths()) {
        for (int b : {1, 2}) {
            std::vector<std::uint8_t> group(65536u * 4 + 8, 0x11);
            std::vector<std::uint8_t> expected = group;
            // The reference still fits 32 bits here: the weights add up to 65536, and 65535 *
            // 65536 is just below 2^32.
            reference::blendGroup(expected.data(), previous, current, 4, 65535, b);
            (b == 1 ? path.one : path.two)(group.data(), previous, current, 4, 65535);
            EXPECT_EQ(group, expected) << path.name << ": " << b << "-byte";
        }
    }
}

TEST(BlendKernel, CountsFollowTheCarry) {
    struct Row {
        std::uint16_t requested, scanned;
        std::vector<std::uint16_t> counts;
    };
    // For 2000 over 1200 the excess is 800. The sums 800, 1600 and 1200 give counts 0, 1, 1 and
    // carries 800, 400, 0, after which the cycle repeats.
    const Row rows[] = {
        {1200, 600, {1, 1, 1, 1}},        {900, 600, {0, 1, 0, 1}}, {2400, 600, {3, 3, 3}},
        {2000, 1200, {0, 1, 1, 0, 1, 1}}, {600, 600, {0, 0}},
    };
    for (const Row& row : rows) {
        BlendState state;
        state.excess = static_cast<std::uint16_t>(row.requested - row.scanned);
        std::vector<std::uint16_t> counts;
        for (std::size_t i = 0; i < row.counts.size(); ++i)
            counts.push_back(nextBlendCount(state, row.scanned));
        EXPECT_EQ(counts, row.counts) << row.requested << " over " << row.scanned;
    }
}

TEST(BlendKernel, CountsMatchTheReferenceOverWholeCarryCycles) {
    for (std::uint16_t scanned : {600, 1200}) {
        // Steps by 1 up to 4800 and by 97 beyond. The counter is 32 bits wide because a 16-bit one
        // could never exceed 65535 and end the loop.
        for (std::uint32_t requested = 1; requested <= 65535; requested += requested < 4800 ? 1 : 97) {
            BlendState state, expected;
            // A requested resolution below the scanned one wraps: 300 - 600 becomes 65236. Kernel
            // and reference must still agree on it.
            state.excess = expected.excess = static_cast<std::uint16_t>(requested - scanned);
            std::uint64_t lines = 0;
            for (int i = 0; i < scanned; ++i) {
                const std::uint16_t d = nextBlendCount(state, scanned);
                ASSERT_EQ(d, reference::nextBlendCount(expected, scanned));
                ASSERT_EQ(state.carry, expected.carry);
                lines += d + 1u;
            }
            // Over a whole cycle the groups give exactly the output lines of the ratio.
            if (requested >= scanned) {
                // 900 over 600 adds 300 blended lines to 600 copies in 600 calls. Below the
                // scanned resolution the wrapped excess breaks this sum, so it is not checked
                // there.
                EXPECT_EQ(lines, requested) << requested << " over " << scanned;
            }
        }
    }
}

}  // namespace
}  // namespace quillon
