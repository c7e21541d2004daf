// Whole scans through the six exports, in simulated time: a full-bed colour scan of the
// 600-dpi class at 1200 dpi (widening) and 2400 dpi (widening and blending). The scanner is a
// replay device that copies pre-made lines, so the time measured is the library's own work.
// Each iteration times the scan and memcpy of the same output in the same 64-line blocks,
// one after the other, so that both see the same machine; x_memcpy is the ratio of their
// best times (library time / memcpy time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "replay_scanner.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kLinesPerCall = 64;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ColourScan(benchmark::State& state) {
    const auto resolution = static_cast<std::uint16_t>(state.range(0));
    const bench::ReplayScan scan{0x57, 5100, 15600, 14, resolution};
    std::vector<std::uint8_t> output;
    std::uint64_t bytes = bench::replayScan(scan, output, kLinesPerCall);  // warms the buffers
    const std::size_t blockBytes = output.size();
    std::vector<std::uint8_t> source(blockBytes, 1), copy(blockBytes);
    double bestScan = 1e30, bestCopy = 1e30;
    for (auto _ : state) {
        auto start = Clock::now();
        bytes = bench::replayScan(scan, output, kLinesPerCall);
        const double scanSeconds = secondsSince(start);
        start = Clock::now();
        for (std::uint64_t done = 0; done < bytes; done += blockBytes) {
            std::memcpy(copy.data(), source.data(), blockBytes);
            benchmark::DoNotOptimize(copy.data());
        }
        const double copySeconds = secondsSince(start);
        state.SetIterationTime(scanSeconds);
        bestScan = std::min(bestScan, scanSeconds);
        bestCopy = std::min(bestCopy, copySeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["scan_ms"] = bestScan * 1e3;
    state.counters["memcpy_ms"] = bestCopy * 1e3;
    state.counters["x_memcpy"] = bestScan / bestCopy;
    state.counters["ms_per_MB"] = bestScan * 1e3 / (static_cast<double>(bytes) / 1e6);
}
BENCHMARK(BM_ColourScan)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
