// How fast the emulated scanner makes image data, and what it holds meanwhile: READs through
// the device itself (with the process's peak memory), whole passes of the built-in chart and
// of a raster document in the forms a scan can ask for. Each reports bytes and pages per
// second; memcpy of a page is the yardstick.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chart.h"
#include "device.h"
#include "halftone.h"
#include "pass.h"
#include "pass_setup.h"
#include "settings.h"

namespace {

using namespace talvex;

constexpr std::uint32_t kLinesPerRead = 64;

struct Variant {
    const char* name;
    int deviceClass;
    bool interpolation;
    Channel channel;
    std::uint8_t sampleBits;
    Output output;
};

constexpr Variant kVariants[] = {
    {"600-class full bed, 600 dpi grey", 600, false, Channel::luminance, 8, Output::grey},
    {"600-class full bed, 600 x 1200 dpi red", 600, true, Channel::red, 8, Output::grey},
    {"600-class full bed, 600 dpi 12-bit", 600, false, Channel::luminance, 12, Output::grey},
    {"600-class full bed, 600 dpi halftone", 600, false, Channel::luminance, 8, Output::halftone},
    {"300-class full bed, 300 dpi grey", 300, false, Channel::luminance, 8, Output::grey},
};

PassParameters fullBed(const Variant& v) {
    PassParameters p;
    const Optics o = opticsOfClass(v.deviceClass);
    p.baseResolution = o.baseResolution;
    p.columns = o.bedColumns, p.rows = o.bedLines;
    p.channel = v.channel;
    p.sampleBits = v.sampleBits;
    p.output = v.output;
    if (v.output == Output::halftone) {
        const HalftonePattern pattern = builtInPattern(0);
        p.patternSide = pattern.side;
        p.pattern.assign(pattern.entries, pattern.entries + pattern.side * pattern.side);
    }
    setGeometry(p, o.baseResolution, v.interpolation);
    return p;
}

void report(benchmark::State& state, const PassParameters& p) {
    const double bytes = static_cast<double>(p.lines) * p.lineBytes();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels_per_s"] = benchmark::Counter(
        static_cast<double>(p.width) * p.lines * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// READ commands through the device: command decoding, pacing on simulated time, rendering.
// Argument 0: a 600-dpi grey page; 1: the three passes of a 1200-dpi colour scan (600 x 1200
// dpi each, which the driver widens). peak_rss_MiB is the process's peak so far: this runs
// first, so it shows what the device holds while it scans (the lines it renders are not kept).
void DeviceReads(benchmark::State& state) {
    const bool colour = state.range(0) != 0;
    Settings settings;
    std::string error;
    settings.apply("model=600; warmup-ms=0; data-ready-ms=0", error);
    const Configuration c = settings.resolve();
    SimulatedClock clock;
    Device device(c, clock, chartDocument());
    auto run = [&](std::vector<std::uint8_t> command, const std::vector<std::uint8_t>& out, std::uint8_t* in,
                   std::uint32_t inLength) {
        Exchange x;
        x.command = command.data(), x.commandLength = command.size();
        x.dataOut = out.empty() ? nullptr : out.data(), x.outLength = static_cast<std::uint32_t>(out.size());
        x.dataIn = in, x.inLength = inLength;
        return device.execute(x);
    };
    const std::vector<std::uint8_t> page = {0x8B, 100, 7, 7, 5, 1, 0, 255, 0x78, 0x1E, 128};
    const std::vector<std::uint8_t> window = {0x08, 0, 0, 0, 0, 0xEB, 0x13, 0x77, 0x1E};  // 5100 x 7800
    const std::vector<std::uint8_t> starts =
        colour ? std::vector<std::uint8_t>{0xC9, 0xD1, 0xD9} : std::vector<std::uint8_t>{0x41};
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kLinesPerRead) * 5100);
    PassParameters pass;
    for (auto _ : state) {
        run({0x15, 0, 0, 0, 11, 0}, page, nullptr, 0);
        run({0x04, 0, 0, 0, 9, 0}, window, nullptr, 0);
        for (std::uint8_t start : starts) {
            run({0x1B, 0, 0, 0, start, 0}, {}, nullptr, 0);
            pass = device.passes().back();
            for (std::uint32_t line = 0; line < pass.lines; line += kLinesPerRead) {
                const std::uint32_t n =
                    std::min(kLinesPerRead, static_cast<std::uint32_t>(pass.lines - line));
                run({0x08, 0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0}, {},
                    block.data(), static_cast<std::uint32_t>(block.size()));
                benchmark::DoNotOptimize(block.data());
            }
        }
    }
    state.SetLabel(colour ? "600-class full bed, three 600 x 1200 dpi passes (1200-dpi colour), 64-line READs"
                          : "600-class full bed, 600 dpi grey, 64-line READs");
    const double bytes = static_cast<double>(pass.lines) * pass.lineBytes() * starts.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["scans_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(DeviceReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One whole pass, a block of lines at a time as READ asks for them.
void renderWholePass(benchmark::State& state, const Document& document, const PassParameters& p) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kLinesPerRead) * p.lineBytes());
    for (auto _ : state) {
        PassRenderer renderer(document, p);
        for (std::uint32_t line = 0; line < p.lines; line += kLinesPerRead) {
            const std::uint32_t n = std::min(kLinesPerRead, static_cast<std::uint32_t>(p.lines - line));
            renderer.render(line, n, block.data());
            benchmark::DoNotOptimize(block.data());
        }
        benchmark::ClobberMemory();
    }
    report(state, p);
}

void ChartPass(benchmark::State& state) {
    const Variant& v = kVariants[state.range(0)];
    state.SetLabel(v.name);
    renderWholePass(state, *chartDocument(), fullBed(v));
}
BENCHMARK(ChartPass)->DenseRange(0, std::size(kVariants) - 1)->Unit(benchmark::kMillisecond);

// A 300-dpi RGB raster (as a PNG document would be) scanned at 600 dpi and at 150 dpi.
void RasterPass(benchmark::State& state) {
    Raster r;
    r.width = 2550, r.height = 3900, r.channels = 3, r.dpiX = r.dpiY = 300;
    r.samples.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    for (std::size_t i = 0; i < r.samples.size(); ++i)
        r.samples[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    const auto document = rasterDocument(std::move(r), "raster");
    PassParameters p;
    p.baseResolution = 600;
    p.columns = 5100, p.rows = 7800;
    p.channel = Channel::luminance;
    setGeometry(p, static_cast<std::uint16_t>(state.range(0)), false);
    state.SetLabel(std::to_string(state.range(0)) + " dpi from a 300-dpi RGB raster");
    renderWholePass(state, *document, p);
}
BENCHMARK(RasterPass)->Arg(600)->Arg(150)->Unit(benchmark::kMillisecond);

// The yardstick: copying a 600-dpi page of the same size.
void MemcpyPage(benchmark::State& state) {
    const std::size_t lineBytes = 5100, lines = 7800;
    std::vector<std::uint8_t> source(lineBytes * kLinesPerRead, 0x5A), block(lineBytes * kLinesPerRead);
    for (auto _ : state) {
        for (std::size_t line = 0; line < lines; line += kLinesPerRead) {
            std::memcpy(block.data(), source.data(), block.size());
            benchmark::DoNotOptimize(block.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(lineBytes * lines * state.iterations()));
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("600-dpi page, 64 lines at a time");
}
BENCHMARK(MemcpyPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
