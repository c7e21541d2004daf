// Speed of the image kernels on one 600-dpi-class line (5100 samples in), each beside its
// plain reference and memcpy of the same number of bytes, timed the same way in one run.
// Counters: x_reference = kernel speed / reference speed; x_memcpy = kernel bytes per second
// / memcpy bytes per second (output bytes for widening and blending, input bytes for the
// bi-level kernels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/kernels/reference_kernels.h"
#include "interleaved_timing.h"
#include "kernels/kernel_table.h"
#include "patterns/halftone_patterns.h"

namespace quillon {
namespace {

using quillon::bench::secondsPerCall;

// Small enough that every output length here fits 16 bits: at 4x it becomes 20400 samples, and a
// 16-bit input line is 10200 bytes.
constexpr std::uint16_t kSamplesIn = 5100;

// The same seed gives the same bytes in every run, so all paths work on identical input; only the
// low byte of each 32-bit draw is kept.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Runs the kernel in the benchmark loop, then times kernel, reference and memcpy alike.
void runCase(benchmark::State& state, std::size_t bytes, const std::function<void()>& kernel,
             const std::function<void()>& reference) {
    // This loop gives the library's own time and bytes per second. The counters below come from a
    // second, interleaved timing, so the two can differ a little.
    for (auto _ : state) {
        kernel();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::vector<std::uint8_t> from = randomBytes(bytes, 99), to(bytes);
    // Copies exactly the number of bytes the case reports, so the ratio to memcpy needs no scaling
    // for size.
    const auto copy = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    };
    // The order of this list fixes the indexes below: 0 is the kernel, 1 the reference, 2 memcpy.
    const std::vector<double> t = secondsPerCall({kernel, reference, copy});
    // These are times per call, so the kernel's goes underneath to give a ratio of speeds: a
    // reference of 8 microseconds over a kernel of 2 gives 4, four times as fast.
    state.counters["x_reference"] = t[1] / t[0];
    state.counters["x_memcpy"] = t[2] / t[0];
    state.counters["GB/s"] = bytes / t[0] / 1e9;
}

using WidenFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::uint16_t, std::uint16_t, WidenState&);
using BlendFunction = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint16_t,
                               std::uint16_t);
using DitherFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*,
                                std::uint16_t);
using ThresholdFunction = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*);

// One named set of kernels. The 8-bit and 16-bit members of a pair share a type, so swapping them
// would still compile.
struct Path {
    const char* name;
    WidenFunction widen8, widen16;
    BlendFunction blend8, blend16;
    DitherFunction dither;
    ThresholdFunction threshold;
};

// The output line starts `placement` bytes past a 16-byte boundary: 0, or 8 as every other
// line of a 1200-dpi colour scan (10200 bytes apart), or 1 as an odd host buffer.
void registerWiden(const Path& path, int bytesPerSample, const char* ratio, std::uint16_t base,
                   std::uint16_t requested, std::size_t placement) {
    const std::string name = std::string("widen") + (bytesPerSample == 1 ? "8/" : "16/") + ratio + "/" +
                             path.name + "/at+" + std::to_string(placement);
    const WidenFunction f = bytesPerSample == 1 ? path.widen8 : path.widen16;
    // The body runs only after registerAll has returned, so everything it uses is captured by
    // value.
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        // The state holds the base and the excess over it. For 600 to 804 the excess is 204, and
        // 5100 samples become 5100 + 5100 * 204 / 600 = 6834.
        const WidenState start{base, static_cast<std::uint16_t>(requested - base), 0};
        const auto outSamples = static_cast<std::uint16_t>(kSamplesIn + kSamplesIn * start.excess / base);
        const std::vector<std::uint8_t> in = randomBytes(kSamplesIn * bytesPerSample, 1);
        std::vector<std::uint8_t> buffer(outSamples * bytesPerSample + 32),
            refOut(outSamples * bytesPerSample);
        // Skips to the next 16-byte boundary, then adds the placement. An address 5 past a
        // boundary skips 11; the outer remainder turns a skip of 16 into 0 when already aligned.
        // At most 15 + 8 = 23 bytes go this way, within the 32 spare.
        std::uint8_t* out =
            buffer.data() + (16 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 16) % 16 + placement;
        // Kernel and reference each have a state of their own, so neither disturbs the other. The
        // kernel's is passed by reference and not reset between calls.
        WidenState s = start, r = start;
        runCase(
            state, refOut.size(), [&] { f(out, in.data(), kSamplesIn, outSamples, s); },
            [&] { reference::widen(refOut.data(), in.data(), kSamplesIn, outSamples, r, bytesPerSample); });
    });
}

// A group is d + 1 output lines made from two input lines, hence the name: d = 3 is group4, and
// with 16-bit samples it fills 4 * 10200 = 40800 bytes.
void registerBlend(const Path& path, int bytesPerSample, std::uint16_t d) {
    const std::string name = std::string("blend") + (bytesPerSample == 1 ? "8/" : "16/") + "group" +
                             std::to_string(d + 1) + "/" + path.name;
    const BlendFunction f = bytesPerSample == 1 ? path.blend8 : path.blend16;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const auto lineBytes = static_cast<std::uint16_t>(kSamplesIn * bytesPerSample);
        const std::vector<std::uint8_t> previous = randomBytes(lineBytes, 2),
                                        current = randomBytes(lineBytes, 3);
        std::vector<std::uint8_t> group((d + 1u) * lineBytes), refGroup(group.size());
        runCase(
            state, group.size(), [&] { f(group.data(), previous.data(), current.data(), lineBytes, d); },
            [&] {
                reference::blendGroup(refGroup.data(), previous.data(), current.data(), lineBytes, d,
                                      bytesPerSample);
            });
    });
}

// A pattern of 0 or more picks a built-in one, whose side comes from the table, and customSize is
// ignored. A negative pattern uses random entries with side customSize.
void registerDither(const Path& path, int pattern, std::uint16_t customSize) {
    const std::uint16_t n = pattern >= 0 ? patternSizeTable[pattern] : customSize;
    const std::string name = "dither/" + (pattern >= 0 ? "pattern" + std::to_string(pattern) : "custom") +
                             "_side" + std::to_string(n) + "/" + path.name;
    const DitherFunction f = path.dither;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        const std::vector<std::uint8_t> custom = randomBytes(n * n, 4);
        // Points either at the built-in table or into the local vector, which outlives both
        // timings because runCase finishes before the body returns.
        const std::uint8_t* row = pattern >= 0 ? builtInPatternPointers[pattern] : custom.data();
        const std::vector<std::uint8_t> in = randomBytes(kSamplesIn, 5);
        // Eight samples go into each output byte, rounded up: 5100 samples need 638 bytes. The
        // case still counts the 5100 input bytes.
        std::vector<std::uint8_t> out((kSamplesIn + 7) / 8), refOut(out.size());
        runCase(
            state, in.size(), [&] { f(out.data(), in.data(), kSamplesIn, row, n); },
            [&] { reference::ditherPack(refOut.data(), in.data(), kSamplesIn, row, n); });
    });
}

void registerThreshold(const Path& path) {
    const ThresholdFunction f = path.threshold;
    benchmark::RegisterBenchmark(
        (std::string("threshold/") + path.name).c_str(), [=](benchmark::State& state) {
            // 256 entries, as many as an 8-bit sample has values, so no input byte can index past
            // the end.
            const std::vector<std::uint8_t> table = randomBytes(256, 6);
            const std::vector<std::uint8_t> in = randomBytes(kSamplesIn, 7);
            std::vector<std::uint8_t> out((kSamplesIn + 7) / 8), refOut(out.size());
            runCase(
                state, in.size(), [&] { f(out.data(), in.data(), kSamplesIn, table.data()); },
                [&] { reference::thresholdPack(refOut.data(), in.data(), kSamplesIn, table.data()); });
        });
}

void registerAll() {
    const auto pathOf = [](const char* name, const kernels::KernelTable& t) {
        // Filled by position, so this order must follow the fields of Path.
        return Path{name,           t.widenSamples8, t.widenSamples16, t.blendGroup8,
                    t.blendGroup16, t.ditherPack,    t.thresholdPack};
    };
    std::vector<Path> paths = {pathOf("chosen", kernels::kernelTable()),
                               pathOf("plain", kernels::plainKernelTable())};
    // What a processor with SSE2 but without SSSE3 runs.
    if (kernels::ssse3KernelTable() != nullptr) paths.push_back(pathOf("sse2", *kernels::sse2KernelTable()));
    // Each path gets 34 benchmarks: for both sample sizes nine widenings and four blends, then six
    // built-in patterns, one custom pattern and the threshold.
    for (const Path& path : paths) {
        for (int bytes : {1, 2}) {
            for (std::size_t placement : {0, 8, 1}) {
                registerWiden(path, bytes, "2x", 300, 600, placement);
                registerWiden(path, bytes, "4x", 300, 1200, placement);
                registerWiden(path, bytes, "1.34x", 600, 804, placement);
            }
            for (std::uint16_t d = 0; d < 4; ++d) registerBlend(path, bytes, d);
        }
        for (int pattern : {0, 4, 5, 7, 10, 11}) registerDither(path, pattern, 0);
        // The -1 selects the custom pattern, here 15 by 15, or 225 entries.
        registerDither(path, -1, 15);
        registerThreshold(path);
    }
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
    // Registration must come before the run, which only sees what is registered by then.
    quillon::registerAll();
    // Takes the library's own flags out of argv, so whatever is left is unknown and ends the
    // program with 1 before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
