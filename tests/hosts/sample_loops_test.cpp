// Every path of the row loops against the one-sample-at-a-time reference, over line lengths
// around the vector widths and odd ones, with guard bytes after each output.
#include "samples/sample_loops.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reference_assembly.h"

namespace quillon::host::test {
namespace {

constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;
const std::size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 47, 48, 49, 63, 65, 101, 5101, 10201};

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<const SampleLoops*> allPaths() {
    std::vector<const SampleLoops*> paths = {&plainSampleLoops(), &sampleLoops()};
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
                const std::uint8_t* sources[3] = {planes.data() + 1, planes.data() + 2 + n * bytes,
                                                  planes.data() + 3 + 2 * n * bytes};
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
                const std::vector<std::uint8_t> in =
                    randomBytes(2 * n + 1, bits * 7919u + static_cast<std::uint32_t>(n));
                std::vector<std::uint8_t> expected(2 * n + kGuard, kGuardByte),
                    got(expected.size(), kGuardByte);
                reference::scale16(expected.data(), in.data() + 1, n, bits);
                path->scale16(got.data(), in.data() + 1, n, bits);
                ASSERT_EQ(got, expected) << path->name << ", " << bits << " bits, " << n << " samples";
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
            std::vector<std::uint8_t> bytes(2 * n + kGuard, kGuardByte), words(bytes.size(), kGuardByte);
            std::vector<std::uint8_t> expectedBytes = bytes, expectedWords = words;
            for (std::size_t i = 0; i < n; ++i) {
                expectedBytes[i] = static_cast<std::uint8_t>(a[1 + i] - b[1 + i]);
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

}  // namespace
}  // namespace quillon::host::test
