/*
 * Checks the routines that widen a line by inserting interpolated samples before each input
 * sample. How many are inserted comes from WidenState, whose carry runs on from sample to sample
 * and from line to line; the tests therefore feed sequences of lines through one state and compare
 * the carry as well as the bytes. Hand-worked lines fix rounding, byte order and the cut at the
 * output length. WidenDifferential then runs kernel and reference side by side over many ratios,
 * line lengths, output placements and unusual states.
 */
#include "kernels/widen_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel_tables.h"
#include "reference_kernels.h"

namespace quillon {
namespace {

using WidenFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::uint16_t, std::uint16_t, WidenState&);

// The widening routines of one kernel table: one takes one-byte samples, two takes two-byte
// samples.
struct WidenPath {
    std::string name;
    WidenFunction one;
    WidenFunction two;
};

std::vector<WidenPath> widenPaths() {
    std::vector<WidenPath> paths;
    for (const auto& [name, table] : kernelTablesUnderTest())
        paths.push_back({name, table->widenSamples8, table->widenSamples16});
    return paths;
}

// Lays samples out low byte first through the reference's store, so the expected bytes do not
// depend on the host's order.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& samples, int bytesPerSample) {
    std::vector<std::uint8_t> bytes(samples.size() * bytesPerSample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        reference::storeSample(bytes.data(), static_cast<std::uint32_t>(i), samples[i], bytesPerSample);
    }
    return bytes;
}

// lines, expected and carryAfter run in parallel, one entry per line, and outputSamples holds for
// all lines of the case.
struct WidenCase {
    const char* what;
    int bytesPerSample;
    std::uint16_t base;
    std::uint16_t requested;
    std::vector<std::vector<std::uint32_t>> lines;  // in
    std::uint16_t outputSamples;
    std::vector<std::vector<std::uint32_t>> expected;  // out, line by line
    std::vector<std::uint16_t> carryAfter;
};

const WidenCase kWidenCases[] = {
    {"one and a half", 1, 300, 450, {{10, 20, 30, 40}}, 6, {{10, 15, 20, 30, 35, 40}}, {0}},
    {"four times", 1, 300, 1200, {{0, 100}}, 8, {{0, 0, 0, 0, 25, 50, 75, 100}}, {0}},
    {"truncation", 1, 300, 600, {{0, 1}}, 4, {{0, 0, 0, 1}}, {0}},
    {"twice", 1, 600, 1200, {{10, 20}}, 4, {{10, 10, 15, 20}}, {0}},
    {"carry across lines, surplus dropped",
     1,
     300,
     450,
     {{10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
     4,
     {{10, 15, 20, 30}, {10, 10, 20, 25}, {10, 15, 20, 30}},
     {150, 0, 150}},
    {"two-byte samples", 2, 300, 600, {{1000, 3000}}, 4, {{1000, 1000, 2000, 3000}}, {0}},
    {"two-byte extremes",
     2,
     300,
     1200,
     {{65535, 0}},
     8,
     {{65535, 65535, 65535, 65535, 49151, 32767, 16383, 0}},
     {0}},
};

TEST(WidenKernel, WritesTheExpectedSamples) {
    for (const WidenPath& path : widenPaths()) {
        for (const WidenCase& c : kWidenCases) {
            SCOPED_TRACE(path.name + ": " + c.what);
            // Created once per case, outside the line loop, so that each line starts with the
            // carry the previous one left.
            WidenState state{c.base, static_cast<std::uint16_t>(c.requested - c.base), 0};
            for (std::size_t line = 0; line < c.lines.size(); ++line) {
                const std::vector<std::uint8_t> in = bytesOf(c.lines[line], c.bytesPerSample);
                // The four extra bytes must keep 0xEE, which shows that surplus samples are
                // dropped and not stored.
                std::vector<std::uint8_t> out(c.outputSamples * c.bytesPerSample + 4, 0xEE);
                std::vector<std::uint8_t> expected = bytesOf(c.expected[line], c.bytesPerSample);
                expected.resize(out.size(), 0xEE);
                (c.bytesPerSample == 1 ? path.one : path.two)(
                    out.data(), in.data(), static_cast<std::uint16_t>(c.lines[line].size()), c.outputSamples,
                    state);
                EXPECT_EQ(out, expected) << "line " << line;
                EXPECT_EQ(state.carry, c.carryAfter[line]) << "line " << line;
            }
        }
    }
}

// Runs a sequence of lines through a path and through the reference and compares every
// output byte (guard bytes after the line included) and the carry after each line.
class WidenDifferential {
public:
    explicit WidenDifferential(std::uint32_t seed) : random_(seed) {}

    // The output line starts `placement` bytes past a 16-byte boundary.
    void run(const WidenPath& path, int bytesPerSample, WidenState start,
             const std::vector<std::uint16_t>& inputs, const std::vector<std::uint16_t>& outputs,
             std::size_t placement = 0) {
        // Kernel and reference each advance their own copy of the state, so an error in one carry
        // cannot leak into the other.
        WidenState state = start;
        WidenState expectedState = start;
        // outputs needs at least as many entries as inputs, since both are indexed by line.
        for (std::size_t line = 0; line < inputs.size(); ++line) {
            const std::uint16_t n = inputs[line];
            const std::uint16_t l = outputs[line];
            std::vector<std::uint8_t> in(n * bytesPerSample);
            fill(in);
            // 40 bytes are guard and 32 are room for positioning. Aligning skips up to 15 bytes,
            // so a placement of up to 17 still fits.
            std::vector<std::uint8_t> buffer(l * bytesPerSample + 40 + 32, 0x5C);
            // For an address 5 past a boundary this skips 11 bytes. The outer modulo turns the 16
            // of an already aligned address into 0.
            std::uint8_t* at =
                buffer.data() + (16 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 16) % 16 + placement;
            std::vector<std::uint8_t> expected(l * bytesPerSample + 40, 0x5C);
            reference::widen(expected.data(), in.data(), n, l, expectedState, bytesPerSample);
            (bytesPerSample == 1 ? path.one : path.two)(at, in.data(), n, l, state);
            const std::vector<std::uint8_t> out(at, at + expected.size());
            if (out != expected || state.carry != expectedState.carry) {
                ADD_FAILURE() << path.name << ": " << bytesPerSample << "-byte, base " << start.base
                              << " excess " << start.excess << " carry " << start.carry << ", line " << line
                              << " of " << n << " samples into " << l << " at +" << placement << ": carry "
                              << state.carry << " expected " << expectedState.carry;
                // Stops this run at the first bad line, since a wrong carry would make the
                // following lines differ too. The failure is not fatal, so the test goes on to its
                // next run.
                return;
            }
        }
    }

    // Lets a test draw its states from the same stream that fills the lines.
    std::mt19937& random() { return random_; }

private:
    // Mostly random samples, with runs of extremes that exercise the widest sums.
    void fill(std::vector<std::uint8_t>& bytes) {
        // Mode 0 fills the line with 0xFF, mode 1 mixes 0 and 0xFF for the steepest steps between
        // samples, and the other two modes are fully random.
        const int mode = static_cast<int>(random_() % 4);
        for (std::uint8_t& b : bytes) {
            b = mode == 0   ? 0xFF
                : mode == 1 ? (random_() % 2 ? 0xFF : 0)
                            : static_cast<std::uint8_t>(random_());
        }
    }

    std::mt19937 random_;
};

// Samples a line of n yields with the carry at 0 (the scan's output line length).
std::uint16_t naturalLength(std::uint32_t n, const WidenState& s) {
    // The division rounds down: 3 samples with base 300 and excess 150 give 3 + 450 / 300 = 4. The
    // product is taken in 32 bits, as it soon exceeds 65535.
    return static_cast<std::uint16_t>(n + n * s.excess / s.base);
}

const std::uint16_t kLineLengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100};

TEST(WidenKernel, MatchesTheReferenceForEveryRatioOfTheProfiles) {
    WidenDifferential check(1);
    for (const WidenPath& path : widenPaths()) {
        for (int bytes : {1, 2}) {
            for (std::uint16_t base : {300, 600, 1200}) {
                for (std::uint32_t requested = base; requested <= 4800; ++requested) {
                    const WidenState start{base, static_cast<std::uint16_t>(requested - base), 0};
                    // Four lines with the carry running on; lengths around the vector widths.
                    std::vector<std::uint16_t> in, out;
                    // The stride of 5 through the 19 lengths mixes short and long lines in one
                    // run: requested 300 gives 63, 2, 15 and 33 samples.
                    for (int line = 0; line < 4; ++line) {
                        const std::uint16_t n =
                            kLineLengths[(requested + line * 5) % std::size(kLineLengths)];
                        in.push_back(n);
                        // This length assumes a carry of 0. A line that starts with a carry can
                        // yield one sample more, which must then be dropped.
                        out.push_back(naturalLength(n, start));
                    }
                    check.run(path, bytes, start, in, out);
                }
            }
        }
    }
}

TEST(WidenKernel, MatchesTheReferenceOnFullLinesAndShortenedOutputs) {
    WidenDifferential check(2);
    const std::uint16_t requested[][2] = {{300, 600},  {300, 1200}, {600, 804},  {300, 402}, {600, 1200},
                                          {600, 2400}, {300, 2400}, {600, 4800}, {300, 900}, {300, 1224}};
    for (const WidenPath& path : widenPaths()) {
        for (int bytes : {1, 2}) {
            for (const auto& r : requested) {
                const WidenState start{r[0], static_cast<std::uint16_t>(r[1] - r[0]), 0};
                for (std::uint16_t n : {5100, 5101, 2550, 127, 128, 129}) {
                    const std::uint16_t natural = naturalLength(n, start);
                    // The scan's length, the surplus sample, and outputs cut short at odd places.
                    const std::vector<std::uint16_t> lengths = {natural,
                                                                static_cast<std::uint16_t>(natural + 1),
                                                                static_cast<std::uint16_t>(natural - 1),
                                                                static_cast<std::uint16_t>(natural / 2 + 1),
                                                                0,
                                                                1,
                                                                natural};
                    // The same input length is used for all seven outputs. Lines cut to 0 or 1
                    // samples must still advance the carry over the whole input: 5101 samples from
                    // 600 to 804 turn carry 0 into 204 however few are stored. A kernel that
                    // returned as soon as its output was full would fail here.
                    check.run(path, bytes, start, std::vector<std::uint16_t>(lengths.size(), n), lengths);
                }
            }
        }
    }
}

TEST(WidenKernel, MatchesTheReferenceAtEveryPlacementOfTheOutput) {
    // The vector loops emit leading samples one by one until their stores align.
    WidenDifferential check(4);
    const std::uint16_t requested[][2] = {{300, 600}, {300, 1200}, {600, 804}, {600, 1200}};
    for (const WidenPath& path : widenPaths()) {
        for (int bytes : {1, 2}) {
            for (const auto& r : requested) {
                const WidenState start{r[0], static_cast<std::uint16_t>(r[1] - r[0]), 0};
                // Covers all 16 offsets from a boundary. At an odd one, two-byte samples sit on
                // odd addresses, and emitting leading samples can never bring the output to a
                // 16-byte boundary.
                for (std::size_t placement = 0; placement < 16; ++placement) {
                    for (std::uint16_t n : {1, 2, 3, 9, 17, 40, 5100}) {
                        // The three lines ask for the natural length, a slightly shorter one and
                        // just 2 samples; when natural is 4 or less the second falls to 1, which
                        // keeps the subtraction from wrapping.
                        const std::uint16_t natural = naturalLength(n, start);
                        check.run(path, bytes, start, {n, n, n},
                                  {natural, static_cast<std::uint16_t>(natural > 4 ? natural - 3 : 1), 2},
                                  placement);
                    }
                }
            }
        }
    }
}

TEST(WidenKernel, MatchesTheReferenceForAnyState) {
    // Requested resolutions below the base or near 65535 wrap the 16-bit sums, and a carry
    // at or above the base comes from no real scan; the bytes must agree all the same.
    WidenDifferential check(3);
    // This must be a reference: a copied generator would produce the same numbers again when the
    // lines are filled.
    std::mt19937& random = check.random();
    for (const WidenPath& path : widenPaths()) {
        for (int bytes : {1, 2}) {
            for (int round = 0; round < 3000; ++round) {
                WidenState start;
                // A third of the rounds draw a base from 1 to 2000, never 0 because the reference
                // divides by it; the others use 600 or 1200.
                start.base =
                    static_cast<std::uint16_t>(round % 3 == 0 ? 1 + random() % 2000 : 300 << (round % 3));
                // An excess this large can wrap the sum: 65000 + 1000 becomes 464, and the count
                // and carry follow from that.
                start.excess = static_cast<std::uint16_t>(random());
                // One round in four uses an exact multiple of the base, so a carry below the base
                // stays the same from sample to sample.
                if (round % 4 == 1)
                    start.excess = static_cast<std::uint16_t>(start.base * (1 + random() % 4));
                // One round in five takes any 16-bit carry, the others one below the base.
                start.carry = static_cast<std::uint16_t>(round % 5 == 0 ? random() : random() % start.base);
                std::vector<std::uint16_t> in, out;
                for (int line = 0; line < 3; ++line) {
                    in.push_back(static_cast<std::uint16_t>(random() % 40));
                    // Output lengths are drawn independently of the input, so some lines are cut
                    // short and others end early; the unfilled rest must keep its marker.
                    out.push_back(static_cast<std::uint16_t>(random() % 300));
                }
                check.run(path, bytes, start, in, out);
            }
        }
    }
}

TEST(WidenKernel, EmptyLineWritesNothingAndKeepsTheCarry) {
    for (const WidenPath& path : widenPaths()) {
        for (WidenFunction f : {path.one, path.two}) {
            // The carry is chosen so that a mistaken step shows: one processed sample would make
            // the sum 300 and the carry 0.
            WidenState state{300, 150, 150};
            std::uint8_t out[4] = {1, 2, 3, 4};
            const std::uint8_t in[4] = {9, 9, 9, 9};
            // The input length is 0 while the output has room for 4 samples, so nothing may be
            // stored to fill it.
            f(out, in, 0, 4, state);
            EXPECT_EQ(state.carry, 150) << path.name;
            EXPECT_EQ(out[0], 1) << path.name;
        }
    }
}

}  // namespace
}  // namespace quillon
