// Whole scans through the six exports, in simulated time: a full-bed colour scan of the
// 600-dpi class at 1200 dpi (widening) and 2400 dpi (widening and blending). The scanner
// is a replay device that copies pre-made lines, so the time measured is the library's own
// work, set against memcpy of the same output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "command/command_table.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "platform/calling_convention.h"
#include "transport_backend.h"
#include "virtual_clock.h"

namespace {

using namespace quillon;

constexpr std::uint16_t kScannedWidth = 5100;   // across at the base resolution
constexpr std::uint16_t kScannedLines = 15600;  // down at twice 600 dpi
constexpr unsigned kPatternLines = 64;
constexpr int kLinesPerCall = 64;

// Answers like a ready 600-dpi-class scanner and serves READs from a small page.
class ReplayScanner : public test::TransportBackend {
public:
    ReplayScanner() : page_(static_cast<std::size_t>(kScannedWidth) * kPatternLines) {
        for (std::size_t i = 0; i < page_.size(); ++i)
            page_[i] = static_cast<std::uint8_t>((i * 7) ^ (i / 5100));
    }
    std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase&) override {
        switch (slot.commandBytes[0]) {
            case 0x12: {
                std::memset(in.buffer, 0, in.length);
                in.buffer[0] = 6;
                std::memcpy(in.buffer + 32, "1.00", 4);
                in.buffer[62] = 0x57;
                return 0;
            }
            case 0x0F: {
                const std::uint8_t status[6] = {
                    0, kScannedWidth & 0xFF, kScannedWidth >> 8, kScannedLines & 0xFF, kScannedLines >> 8, 0};
                std::memcpy(in.buffer, status, sizeof status);
                return 0;
            }
            case 0x08: {
                const unsigned lines = (slot.commandBytes[3] << 8) | slot.commandBytes[4];
                for (unsigned k = 0; k < lines; ++k, ++next_)
                    std::memcpy(
                        in.buffer + static_cast<std::size_t>(k) * kScannedWidth,
                        page_.data() + static_cast<std::size_t>(next_ % kPatternLines) * kScannedWidth,
                        kScannedWidth);
                return 0;
            }
            default:
                return 0;
        }
    }
    std::uint32_t attach(const std::uint16_t*) override { return 0; }

private:
    std::vector<std::uint8_t> page_;
    unsigned next_ = 0;
};

// One three-pass colour scan; returns the output bytes delivered.
std::uint64_t colourScan(std::uint16_t resolution, std::vector<std::uint8_t>& output) {
    resetModuleForTests();
    test::VirtualClock clock;
    ReplayScanner scanner;
    test::setTransportBackend(&scanner);
    std::uint8_t info[deviceinfo::size] = {};
    vInitializeScanner(info);
    std::uint8_t block[attributes::size] = {};
    vDefaultAttribute(block);
    putLE16(block, attributes::mode, 14);
    putLE16(block, attributes::resolution, resolution);
    vScannerStartScan(block);
    const std::uint16_t lineWidth = getLE16(block, attributes::lineWidth);
    output.resize(static_cast<std::size_t>(lineWidth) * kLinesPerCall);
    std::uint8_t request[imagerequest::size] = {};
    putPointer(request, imagerequest::outputBuffer, output.data());
    putLEI32(request, imagerequest::linesRequested, kLinesPerCall);
    std::uint64_t bytes = 0;
    for (;;) {
        vScannerGetImage(request);
        if (getLEI32(request, header::status) != 0) break;
        bytes += static_cast<std::uint64_t>(getLEI32(request, imagerequest::linesDelivered)) * lineWidth;
        benchmark::DoNotOptimize(output.data());
    }
    test::setTransportBackend(nullptr);
    return bytes;
}

void BM_ColourScan(benchmark::State& state) {
    const auto resolution = static_cast<std::uint16_t>(state.range(0));
    std::vector<std::uint8_t> output;
    std::uint64_t bytes = 0;
    for (auto _ : state) bytes = colourScan(resolution, output);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ColourScan)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// memcpy of the same output, line block by line block, as the floor to compare with.
void BM_MemcpyOutput(benchmark::State& state) {
    const auto resolution = static_cast<std::uint16_t>(state.range(0));
    const std::size_t lineWidth = resolution == 1200 ? 10200 : 20400;
    const std::uint64_t lines = 3ull * (resolution == 1200 ? kScannedLines : 2u * kScannedLines);
    std::vector<std::uint8_t> source(lineWidth * kLinesPerCall, 1), output(lineWidth * kLinesPerCall);
    for (auto _ : state) {
        for (std::uint64_t done = 0; done < lines; done += kLinesPerCall) {
            std::memcpy(output.data(), source.data(), output.size());
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(lines * lineWidth) * state.iterations());
}
BENCHMARK(BM_MemcpyOutput)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
