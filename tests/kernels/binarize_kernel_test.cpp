/*
 * Checks the two routines that pack grey pixels into bits, one by comparing with a repeating
 * pattern row and one by looking each pixel up in a table. Each test runs on the kernel tables
 * that the processor supports. Hand-worked bytes first fix the bit order, the treatment of ties
 * and the padding; the randomized tests then compare whole buffers with the reference routines.
 * Buffers are prefilled with a marker value, so a skipped byte or a write past the packed line
 * shows up as a difference.
 */
#include "kernels/binarize_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel_tables.h"
#include "patterns/halftone_patterns.h"
#include "reference_kernels.h"

namespace quillon {
namespace {

using DitherFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*,
                                std::uint16_t);
using ThresholdFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*);

// One kernel table's two packing routines, with the table name that failure messages print.
struct BinarizePath {
    std::string name;
    DitherFunction dither;
    ThresholdFunction threshold;
};

std::vector<BinarizePath> binarizePaths() {
    std::vector<BinarizePath> paths;
    // The chosen table comes first and may be the same as a later one, so one routine can run
    // under two names.
    for (const auto& [name, table] : kernelTablesUnderTest())
        paths.push_back({name, table->ditherPack, table->thresholdPack});
    return paths;
}

// With this table the looked-up value is the grey value itself, so a threshold test reads directly
// as grey < 128.
std::vector<std::uint8_t> identityTable() {
    std::vector<std::uint8_t> table(256);
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(v);
    return table;
}

TEST(BinarizeKernel, PacksFromTheTopBitAndZeroFillsTheLastByte) {
    const std::vector<std::uint8_t> identity = identityTable();
    // Grey 0 gives 1 and 255 gives 0 under the identity table.
    const std::vector<std::uint8_t> grey = {0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0};
    struct Row {
        std::int32_t pixels;
        std::vector<std::uint8_t> bytes;
    };
    // The first eight pixels give 1011 0010, which is 0xB2. Seven pixels give the same byte
    // because the eighth bit is 0 either way. The last three give 101, padded with zeros to 0xA0.
    const Row rows[] = {{0, {}},     {1, {0x80}},       {7, {0xB2}},
                        {8, {0xB2}}, {9, {0xB2, 0x80}}, {11, {0xB2, 0xA0}}};
    for (const BinarizePath& path : binarizePaths()) {
        for (const Row& row : rows) {
            std::vector<std::uint8_t> out(4, 0xEE);
            path.threshold(out.data(), grey.data(), row.pixels, identity.data());
            // The resize fills just the added bytes with the marker. With 0 pixels all four bytes
            // must stay 0xEE, so the kernel may not store even an empty last byte.
            std::vector<std::uint8_t> expected = row.bytes;
            expected.resize(4, 0xEE);
            EXPECT_EQ(out, expected) << path.name << ", " << row.pixels << " pixels";
        }
    }
}

TEST(BinarizeKernel, ThresholdSplitsTheIdentityTableAt128) {
    const std::vector<std::uint8_t> identity = identityTable();
    std::vector<std::uint8_t> grey(256);
    for (int v = 0; v < 256; ++v) grey[v] = static_cast<std::uint8_t>(v);
    std::vector<std::uint8_t> expected(32, 0);
    // Grey 0 to 127 gives 128 one bits, which is 16 bytes of 0xFF; 128 to 255 gives the 16 zero
    // bytes after them.
    for (int i = 0; i < 16; ++i) expected[i] = 0xFF;
    for (const BinarizePath& path : binarizePaths()) {
        // 0x55 is neither of the two expected byte values, so a byte left unwritten cannot pass.
        std::vector<std::uint8_t> out(32, 0x55);
        path.threshold(out.data(), grey.data(), 256, identity.data());
        EXPECT_EQ(out, expected) << path.name;
    }
}

TEST(BinarizeKernel, DitherComparesStrictlyAndRepeatsTheRow) {
    // Entry equal to the grey value gives 0, one above it 1; the row of three entries
    // repeats from column 0 on a line of 20 pixels.
    const std::uint8_t row[3] = {100, 101, 255};
    const std::vector<std::uint8_t> grey(20, 100);
    // Pixels: 0 1 1 | 0 1 1 | 0 1 1 | ... -> 0110 1101 1011 0110 1101
    const std::vector<std::uint8_t> expected = {0x6D, 0xB6, 0xD0};
    for (const BinarizePath& path : binarizePaths()) {
        // Twenty pixels fill two bytes and half of a third, whose low four bits must be 0: 1101
        // 0000 is 0xD0.
        std::vector<std::uint8_t> out(3, 0xEE);
        path.dither(out.data(), grey.data(), 20, row, 3);
        EXPECT_EQ(out, expected) << path.name;
    }
}

TEST(BinarizeKernel, PatternElevenAlternatesItsRows) {
    const std::uint8_t* pattern = builtInPatternPointers[11];
    // Grey 150 lies between the two entries of each row. Row 0 is 44, 212 and gives bits 0 1, so
    // 0x55; row 1 is 156, 100 and gives 1 0, so 0xAA.
    const std::vector<std::uint8_t> grey(37, 150);
    for (const BinarizePath& path : binarizePaths()) {
        for (int row = 0; row < 2; ++row) {
            std::vector<std::uint8_t> out(5, 0xEE);
            // The kernel is handed one row, not the pattern: choosing the row for a line is the
            // caller's job, here by stepping two entries.
            path.dither(out.data(), grey.data(), 37, pattern + 2 * row, 2);
            const std::uint8_t whole = row == 0 ? 0x55 : 0xAA;
            const std::uint8_t last = row == 0 ? 0x50 : 0xA8;  // pixels 32 to 36
            EXPECT_EQ(out, (std::vector<std::uint8_t>{whole, whole, whole, whole, last}))
                << path.name << " row " << row;
        }
    }
}

// Every path against the reference: pattern sizes 1 to 15 (random entries) and beyond, every
// built-in pattern at every row, line lengths around the vector width, grey values drawn near
// the entries so that ties occur.
TEST(BinarizeKernel, DitherMatchesTheReference) {
    // The fixed seed makes each execution draw the same data, so a failure can be reproduced.
    std::mt19937 random(5);
    struct Pattern {
        std::vector<std::uint8_t> entries;
        std::uint16_t n;
    };
    std::vector<Pattern> patterns;
    for (int i = 0; i < kBuiltInPatternCount; ++i) {
        const std::uint16_t n = patternSizeTable[i];
        patterns.push_back(
            {std::vector<std::uint8_t>(builtInPatternPointers[i], builtInPatternPointers[i] + n * n), n});
    }
    for (std::uint16_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 240, 241, 300}) {
        // The product is computed as int: side 300 needs 90000 entries, which would not fit in 16
        // bits.
        Pattern p{std::vector<std::uint8_t>(n * n), n};
        for (std::uint8_t& e : p.entries) e = static_cast<std::uint8_t>(random());
        patterns.push_back(std::move(p));
    }
    const std::int32_t counts[] = {-1, 0,  1,  7,  8,  9,  15, 16,  17,  31,   32,
                                   33, 47, 48, 49, 63, 64, 65, 129, 255, 5100, 5101};
    for (const BinarizePath& path : binarizePaths()) {
        for (const Pattern& pattern : patterns) {
            // Small patterns are tried at each row. Above side 20 the step is 37, so side 31 tests
            // row 0 alone and side 300 tests nine rows, 0 to 296.
            for (std::uint16_t r = 0; r<pattern.n; r += pattern.n> 20 ? 37 : 1) {
                const std::uint8_t* row = pattern.entries.data() + r * pattern.n;
                for (std::int32_t count : counts) {
                    // Counts of 0 and -1 still get one input byte, so data() points at real
                    // storage; the output must then stay untouched.
                    std::vector<std::uint8_t> grey(count > 0 ? count : 1);
                    for (std::size_t i = 0; i < grey.size(); ++i) {
                        // near is the pixel's own entry less one, equal or plus one, so both sides
                        // of the strict comparison and the tie itself occur. It can reach -1 or
                        // 256, hence the clamp below.
                        const int near = row[i % pattern.n] + static_cast<int>(random() % 3) - 1;
                        grey[i] = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                                    : static_cast<std::uint8_t>(near < 0     ? 0
                                                                                : near > 255 ? 255
                                                                                             : near);
                    }
                    // This leaves at least eight marker bytes after the packed line: 17 pixels
                    // take 3 of the 11 bytes.
                    std::vector<std::uint8_t> out(grey.size() / 8 + 9, 0x3C);
                    std::vector<std::uint8_t> expected = out;
                    reference::ditherPack(expected.data(), grey.data(), count, row, pattern.n);
                    path.dither(out.data(), grey.data(), count, row, pattern.n);
                    ASSERT_EQ(out, expected)
                        << path.name << ": side " << pattern.n << " row " << r << ", " << count << " pixels";
                }
            }
        }
    }
}

TEST(BinarizeKernel, ThresholdMatchesTheReference) {
    std::mt19937 random(6);
    // The two constant tables give lines of one value: entries of 0 turn each pixel into 1,
    // entries of 255 into 0.
    std::vector<std::vector<std::uint8_t>> tables = {identityTable(), std::vector<std::uint8_t>(256, 0),
                                                     std::vector<std::uint8_t>(256, 255)};
    // Random entries need not rise with the grey value, so a kernel cannot pass by replacing the
    // lookup with a single cut-off.
    for (int i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> table(256);
        for (std::uint8_t& e : table) e = static_cast<std::uint8_t>(random());
        tables.push_back(table);
    }
    const std::int32_t counts[] = {-5, 0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 256, 5100, 5101};
    for (const BinarizePath& path : binarizePaths()) {
        for (const auto& table : tables) {
            for (std::int32_t count : counts) {
                std::vector<std::uint8_t> grey(count > 0 ? count : 1);
                for (std::uint8_t& g : grey) g = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> out(grey.size() / 8 + 9, 0xC3);
                std::vector<std::uint8_t> expected = out;
                reference::thresholdPack(expected.data(), grey.data(), count, table.data());
                path.threshold(out.data(), grey.data(), count, table.data());
                ASSERT_EQ(out, expected) << path.name << ", " << count << " pixels";
            }
        }
    }
}

}  // namespace
}  // namespace quillon
