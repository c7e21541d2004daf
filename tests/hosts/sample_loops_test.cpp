// Every path of the row loops against the one-sample-at-a-time reference, over line lengths
// around the vector widths and odd ones, with guard bytes after each output.
#include "samples/sample_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reference_assembly.h"

namespace quillon::host::test {
namespace {

// Holds every available implementation of the row loops to slow reference code, byte for byte.
// Each test takes the implementations from allPaths, makes repeatable random input for each length
// in kLengths, runs reference and loop on it and compares the results. Outputs are prefilled with
// guard bytes, kGuard of them past the expected end, so a loop that writes too far is caught as
// well as one that computes wrongly. For the PNG filters the input is shaped as well, and a last
// test proves that these shapes reach all five filters.
constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;
// Counts pixels, samples or bytes, depending on the test. 0 checks that an empty row writes
// nothing, and values such as 15, 16 and 17 leave a remainder just below, at and just above a
// block of 16.
const std::size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 47, 48, 49, 63, 65, 101, 5101, 10201};

// The standard fixes the sequence of mt19937 for a given seed, so a failing case repeats exactly
// on the next run.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<const SampleLoops*> allPaths() {
    std::vector<const SampleLoops*> paths = {&plainSampleLoops(), &sampleLoops()};
    // A null pointer means that this path cannot be used here, and it must be left out before
    // anyone calls through it. sampleLoops() may be one of the paths added below; it is then
    // simply tested twice.
    if (sse2SampleLoops() != nullptr) paths.push_back(sse2SampleLoops());
    if (ssse3SampleLoops() != nullptr) paths.push_back(ssse3SampleLoops());
    if (avx2SampleLoops() != nullptr) paths.push_back(avx2SampleLoops());
    return paths;
}

TEST(SampleLoops, InterleaveMatchesTheReference) {
    for (const SampleLoops* path : allPaths())
        for (std::size_t bytes : {1u, 2u})
            for (std::size_t n : kLengths) {
                // Sources at odd addresses, as planes' rows of odd widths fall.
                std::vector<std::uint8_t> planes =
                    randomBytes(3 * n * bytes + 3, static_cast<std::uint32_t>(n));
                // One spare byte precedes each plane. For 7 one-byte samples the planes start at
                // 1, 9 and 17, and the last ends at 24, the buffer's size of 3 * 7 + 3.
                const std::uint8_t* sources[3] = {planes.data() + 1, planes.data() + 2 + n * bytes,
                                                  planes.data() + 3 + 2 * n * bytes};
                // One byte longer than expected because the loop writes from got.data() + 1, an
                // unaligned start. Both are filled with the guard byte, so comparing whole vectors
                // from there checks the pixels and the guard together.
                std::vector<std::uint8_t> expected(3 * n * bytes + kGuard, kGuardByte),
                    got(expected.size() + 1, kGuardByte);
                reference::interleave(expected.data(), sources, n, bytes);
                (bytes == 1 ? path->interleave8 : path->interleave16)(got.data() + 1, sources[0], sources[1],
                                                                      sources[2], n);
                EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 1, got.end()), expected)
                    << path->name << ", " << bytes << "-byte samples, " << n << " pixels";
            }
}

TEST(SampleLoops, ScalingMatchesTheReferenceForEveryWidth) {
    // Random words: bits above the sample's width are set too and must be ignored.
    for (const SampleLoops* path : allPaths())
        for (unsigned bits = 1; bits < 16; ++bits)
            for (std::size_t n : kLengths) {
                // The extra byte lets the input start at an odd offset, and keeps data() + 1
                // within the buffer when n is 0.
                const std::vector<std::uint8_t> in =
                    randomBytes(2 * n + 1, bits * 7919u + static_cast<std::uint32_t>(n));
                std::vector<std::uint8_t> expected(2 * n + kGuard, kGuardByte),
                    got(expected.size(), kGuardByte);
                reference::scale16(expected.data(), in.data() + 1, n, bits);
                path->scale16(got.data(), in.data() + 1, n, bits);
                ASSERT_EQ(got, expected) << path->name << ", " << bits << " bits, " << n << " samples";
                // Source and destination are the same here, so a path must load its samples before
                // it stores over them. The result has to equal the one made from separate buffers.
                std::vector<std::uint8_t> inPlace(in.begin() + 1, in.end());  // as the planes are scaled
                inPlace.resize(expected.size(), kGuardByte);
                path->scale16(inPlace.data(), inPlace.data(), n, bits);
                ASSERT_EQ(inPlace, expected) << path->name << " in place, " << bits << " bits, " << n;
            }
}

TEST(SampleLoops, ByteSwapMatchesTheReference) {
    for (const SampleLoops* path : allPaths())
        for (std::size_t n : kLengths) {
            const std::vector<std::uint8_t> in = randomBytes(2 * n + 1, static_cast<std::uint32_t>(n) + 5);
            std::vector<std::uint8_t> expected(2 * n + kGuard, kGuardByte), got(expected.size(), kGuardByte);
            reference::swap16(expected.data(), in.data() + 1, n);
            path->swap16(got.data(), in.data() + 1, n);
            ASSERT_EQ(got, expected) << path->name << ", " << n << " samples";
        }
}

TEST(SampleLoops, DifferencesMatchPerSample) {
    for (const SampleLoops* path : allPaths())
        for (std::size_t n : kLengths) {
            const std::vector<std::uint8_t> a = randomBytes(2 * n + 1, static_cast<std::uint32_t>(n) + 7);
            const std::vector<std::uint8_t> b = randomBytes(2 * n + 1, static_cast<std::uint32_t>(n) + 8);
            // Sized for n words. The byte difference fills only the first n bytes, so its guard is
            // n bytes longer.
            std::vector<std::uint8_t> bytes(2 * n + kGuard, kGuardByte), words(bytes.size(), kGuardByte);
            std::vector<std::uint8_t> expectedBytes = bytes, expectedWords = words;
            for (std::size_t i = 0; i < n; ++i) {
                expectedBytes[i] = static_cast<std::uint8_t>(a[1 + i] - b[1 + i]);
                // The borrow must cross from the low byte to the high one. With a = 00 01 and b =
                // 01 00, low byte first, 0x0100 - 0x0001 gives FF 00, where byte by byte it would
                // be FF 01. Differences below zero wrap modulo 65536.
                const unsigned v = (a[1 + 2 * i] | a[2 + 2 * i] << 8) - (b[1 + 2 * i] | b[2 + 2 * i] << 8);
                expectedWords[2 * i] = static_cast<std::uint8_t>(v);
                expectedWords[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            path->difference(bytes.data(), a.data() + 1, b.data() + 1, n);
            path->difference16(words.data(), a.data() + 1, b.data() + 1, n);
            ASSERT_EQ(bytes, expectedBytes) << path->name << ", " << n << " bytes";
            ASSERT_EQ(words, expectedWords) << path->name << ", " << n << " samples";
        }
}

// PNG's filters as the PNG standard defines them, byte by byte, and the choice by the least
// sum of magnitudes, the lowest filter on a tie.
struct ChosenFilter {
    // Also the index into referenceFilter's predictions: 0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth.
    unsigned filter;
    // The n filtered bytes alone, without the filter's number in front.
    std::vector<std::uint8_t> bytes;
};

// Tries all five filters on the whole row and keeps the cheapest. An empty row costs 0 under each,
// so it yields filter 0.
ChosenFilter referenceFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                             std::size_t bpp) {
    ChosenFilter best{0, {}};
    long bestSum = -1;
    for (unsigned f = 0; f < 5; ++f) {
        std::vector<std::uint8_t> bytes(n);
        long sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // a is the byte one pixel to the left, b the one above, c the one above a. In the
            // first pixel a and c count as 0; a row shorter than bpp consists of nothing else.
            const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The order of the tests settles ties: a before b before c. With a = 10, b = 20, c =
            // 12, p is 18 and the distances are 8, 2 and 6, so b is taken.
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
            bytes[i] = static_cast<std::uint8_t>(row[i] - predicted[f]);
            // The byte is weighed as a signed value: 250 counts as -6 and adds 6. Widening to int
            // first lets -128 count as 128.
            sum += std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i])));
        }
        // A bestSum of -1 means that nothing has been tried yet. The strict comparison keeps the
        // earlier, lower filter when sums are equal.
        if (bestSum < 0 || sum < bestSum) best = {f, bytes}, bestSum = sum;
    }
    return best;
}

// Rows each filter wins on: noise (None), a ramp across (Sub), a copy of the row above (Up),
// the mean of the two (Average), the row above on the left half and a flat right half under
// a flat one (Paeth, which takes the pixel above on the left and the one before on the right);
// all zeros is a tie of all five.
std::vector<std::uint8_t> aboveFor(int shape, std::size_t n, std::uint32_t seed) {
    // One byte more than the row, so the buffer is not empty even when n is 0.
    std::vector<std::uint8_t> above =
        shape == 5 ? std::vector<std::uint8_t>(n + 1, 0) : randomBytes(n + 1, seed);
    if (shape == 4) std::fill(above.begin() + static_cast<std::ptrdiff_t>(n / 2), above.end(), 20);
    return above;
}

// Starts from random bytes, which shape 0 keeps, and overwrites them from left to right for the
// other shapes.
std::vector<std::uint8_t> shapedRow(int shape, const std::vector<std::uint8_t>& above, std::size_t n,
                                    std::size_t bpp, std::uint32_t seed) {
    std::vector<std::uint8_t> row = randomBytes(n + 1, seed);
    for (std::size_t i = 0; i < n; ++i) {
        // Takes the random byte before it is overwritten and turns it into -1, 0 or 1, so that the
        // winning filter still leaves small differences to compare.
        const int noise = row[i] % 3 - 1;
        switch (shape) {
            case 1:
                // The integer division gives all bytes of a pixel the same step: with bpp 3, byte
                // 7 is in pixel 2 and gets 10. Sub then leaves 3 to 7 after the first pixel.
                row[i] = static_cast<std::uint8_t>(i / bpp * 5 + noise);
                break;
            case 2:
                row[i] = static_cast<std::uint8_t>(above[i] + noise);
                break;
            case 3:
                // row[i - bpp] already holds its final value, the same left neighbour that the
                // filter will see, so Average leaves just the noise.
                row[i] = static_cast<std::uint8_t>((above[i] + (i >= bpp ? row[i - bpp] : 0)) / 2 + noise);
                break;
            case 4:
                // On the right, 200 under 20 costs Up 76 a byte, as 180 counts as -76, give or
                // take the noise. Paeth finds the left neighbour there, and on the left half,
                // where a is close to c, it lands near the byte above.
                row[i] = static_cast<std::uint8_t>((i < n / 2 ? above[i] : 200) + noise);
                break;
            case 5:
                row[i] = 0;
                break;
            default:
                break;
        }
    }
    return row;
}

TEST(SampleLoops, FilterChoiceMatchesTheReference) {
    for (const SampleLoops* path : allPaths())
        for (std::size_t bpp : {1u, 2u, 3u, 6u})
            for (std::size_t n : kLengths)
                for (int shape = 0; shape < 6; ++shape) {
                    const auto seed = static_cast<std::uint32_t>(n * 31 + bpp * 7 + shape);
                    // The seeds must differ: with the same one, shape 0 would be a copy of the row
                    // above and Up would win instead of None.
                    const std::vector<std::uint8_t> above = aboveFor(shape, n, seed + 1);
                    const std::vector<std::uint8_t> row = shapedRow(shape, above, n, bpp, seed);
                    const ChosenFilter expected = referenceFilter(row.data(), above.data(), n, bpp);
                    std::vector<std::uint8_t> out(n + kGuard, kGuardByte);
                    const unsigned filter = path->filterRow(out.data(), row.data(), above.data(), n, bpp);
                    const std::string where = std::string(path->name) + ", " + std::to_string(n) +
                                              " bytes, " + std::to_string(bpp) + " a pixel, shape " +
                                              std::to_string(shape);
                    ASSERT_EQ(filter, expected.filter) << where;
                    ASSERT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), out.begin()))
                        << where;
                    // expected.bytes ends at n, unlike the padded vectors of the other tests, so
                    // the guard needs a check of its own.
                    ASSERT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(),
                                            [](std::uint8_t b) { return b == kGuardByte; }))
                        << where;
                }
}

// Each shape above is won by the filter it was made for, on rows long enough to outweigh the
// first pixel: the test's rows reach every filter.
TEST(SampleLoops, EveryFilterIsChosenSomewhere) {
    // Only the reference is run here. If a changed shape stopped winning its filter, the
    // comparison above could still pass while no longer covering that filter; this test would
    // fail.
    const std::size_t n = 5101, bpp = 3;
    for (int shape = 0; shape < 6; ++shape) {
        const std::vector<std::uint8_t> above = aboveFor(shape, n, 9);
        const std::vector<std::uint8_t> row = shapedRow(shape, above, n, bpp, 10);
        EXPECT_EQ(referenceFilter(row.data(), above.data(), n, bpp).filter, shape == 5 ? 0u : unsigned(shape))
            << "shape " << shape;
    }
}

}  // namespace
}  // namespace quillon::host::test
