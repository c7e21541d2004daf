// quillon-escl against the tool, over loopback, on the emulated scanner:
//   FirstByte         in real time (the emulated scanner's own line times, after its warm-up),
//                     a grey 300-dpi job of the bed's width, 5 inches long: the time from
//                     NextDocument to the first image byte (s_first_byte) and to the whole
//                     document (s_document), beside the time its first 16 lines take to
//                     scan (s_first_lines, when the server's progress first counts them);
//                     x_first_byte_per_first_lines their ratio;
//   Colour1200        in simulated time, a 1200-dpi colour Letter page in PNG streamed to a
//                     client (s_streamed) against quillon-scan writing it to a file
//                     (s_tool_file, the process's whole run), x_streamed_per_tool their ratio
//                     (goal: 1.1 or less); the server's peak memory over the job
//                     (MiB_server_peak_growth, its VmHWM less its size before the first job;
//                     MiB_server_peak_growth_first_job, the same after the first job alone)
//                     beside the tool's whole peak (MiB_tool_peak) and that less its peak
//                     when it stops before scanning (MiB_tool_peak_growth);
//   StatusDuringScan  in simulated time, ScannerStatus answered on a kept connection while a
//                     grey 1200-dpi Letter page streams to another client: requests per second
//                     (status_per_s), and the page's time with (s_scan_busy) and without
//                     (s_scan_quiet) the load, in alternate rounds.
// Counters are medians over the iterations; the s_* counters' spread over them is in the
// matching *_spread counter (largest less smallest, over the median).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "escl_client.h"
#include "server_process.h"

extern char** environ;

namespace {

using namespace quillon::escl::test;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

ServerProcess& startOnce(ServerProcess& s, const std::vector<std::string>& args) {
    if (s.port() == 0 && !s.start(args))
        std::fprintf(stderr, "escl_bench: the server did not start: %s\n", s.said().c_str());
    return s;
}

// One server for the whole run in simulated time, one in real time; stopped when the program
// ends.
ServerProcess& server() {
    static ServerProcess s;
    return startOnce(s, {});
}
ServerProcess& realTimeServer() {
    static ServerProcess s;
    return startOnce(s, {"--emulator", "time=real"});
}

double spread(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return median(v) > 0 ? (v.back() - v.front()) / median(v) : 0;
}

long kibField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The document's bytes counted as they come; the time of the first.
struct Fetched {
    std::size_t bytes = 0;
    double firstByte = 0, whole = 0;
};

// `started` is told the time NextDocument is sent, before the document is read.
Fetched fetch(ServerProcess& from, const Settings& s,
              const std::function<void(Clock::time_point)>& started = nullptr) {
    EsclClient client(from.port());
    Fetched f;
    Answer job = client.post("/eSCL/ScanJobs", settingsXml(s));
    if (job.status != 201) return f;
    Clock::time_point start = Clock::now();
    if (started) started(start);
    client.stream(EsclClient::jobPath(job) + "/NextDocument", [&](const char*, std::size_t n) {
        if (f.bytes == 0) f.firstByte = seconds(start);
        f.bytes += n;
        return true;
    });
    f.whole = seconds(start);
    return f;
}

// The time from `start` until the server's progress says `lines` lines have been scanned.
double linesScanned(ServerProcess& from, std::uint64_t lines, Clock::time_point start,
                    const std::atomic<bool>& over) {
    httplib::Client c("127.0.0.1", from.port());
    c.set_keep_alive(true);
    while (!over) {
        auto r = c.Get("/ui/progress");
        std::size_t at = r ? r->body.find("\"done\":") : std::string::npos;
        if (at != std::string::npos && std::stoull(r->body.substr(at + 7)) >= lines) return seconds(start);
    }
    return 0;
}

void FirstByte(benchmark::State& state, const char* format) {
    Settings page;
    page.mode = "Grayscale8";
    page.resolution = 300;
    page.width = 2550;
    page.height = 1500;
    page.format = format;
    // Past the lamp's warm-up, which only the first job after the server's start waits for.
    Settings strip = page;
    strip.height = 16;
    static bool warm = fetch(realTimeServer(), strip).bytes > 0;
    if (!warm) state.SkipWithError("no document");
    std::vector<double> first, whole, lines;
    for (auto _ : state) {
        std::atomic<bool> over{false};
        double firstLines = 0;
        std::thread watch;
        Fetched f = fetch(realTimeServer(), page, [&](Clock::time_point start) {
            watch = std::thread(
                [&, start] { firstLines = linesScanned(realTimeServer(), strip.height, start, over); });
        });
        over = true;
        if (watch.joinable()) watch.join();
        if (f.bytes == 0 || firstLines == 0) state.SkipWithError("no document");
        lines.push_back(firstLines);
        first.push_back(f.firstByte);
        whole.push_back(f.whole);
    }
    state.counters["s_first_byte"] = median(first);
    state.counters["s_first_byte_spread"] = spread(first);
    state.counters["s_first_lines"] = median(lines);
    state.counters["s_document"] = median(whole);
    state.counters["x_first_byte_per_first_lines"] = median(first) / median(lines);
}
BENCHMARK_CAPTURE(FirstByte, png, "image/png")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FirstByte, jpeg, "image/jpeg")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// quillon-scan for the same settings into a file (or, `dontScan`, set up for them and stopped
// before the scan); its peak memory in KiB.
double toolScan(const std::string& file, long& peakKiB, bool dontScan = false) {
    std::vector<std::string> args = {
        QUILLON_SCAN_PATH, "-q", "--mode", "Color", "--resolution", "1200", "-x", "215.9", "-y",
        "279.4",           "-o", file};
    if (dontScan) args.push_back("-n");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    return seconds(start);
}

void Colour1200(benchmark::State& state) {
    Settings s;
    s.mode = "RGB24";
    s.resolution = 1200;
    s.width = 2550;
    s.height = 3300;
    std::string file = (std::filesystem::temp_directory_path() / "escl_bench_tool.png").string();
    pid_t pid = server().pid();
    long before = kibField(pid, "VmRSS:");
    std::vector<double> streamed, tool;
    long toolPeak = 0, firstJobPeak = 0;
    for (auto _ : state) {
        Fetched f = fetch(server(), s);
        if (f.bytes == 0) state.SkipWithError("no document");
        if (firstJobPeak == 0) firstJobPeak = kibField(pid, "VmHWM:");
        streamed.push_back(f.whole);
        tool.push_back(toolScan(file, toolPeak));
    }
    long toolStart = 0;
    toolScan(file, toolStart, true);
    std::filesystem::remove(file);
    state.counters["s_streamed"] = median(streamed);
    state.counters["s_streamed_spread"] = spread(streamed);
    state.counters["s_tool_file"] = median(tool);
    state.counters["s_tool_file_spread"] = spread(tool);
    state.counters["x_streamed_per_tool"] = median(streamed) / median(tool);
    state.counters["MiB_server_peak_growth"] = (kibField(pid, "VmHWM:") - before) / 1024.0;
    state.counters["MiB_server_peak_growth_first_job"] = (firstJobPeak - before) / 1024.0;
    state.counters["MiB_tool_peak"] = toolPeak / 1024.0;
    state.counters["MiB_tool_peak_growth"] = (toolPeak - toolStart) / 1024.0;
}
BENCHMARK(Colour1200)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void StatusDuringScan(benchmark::State& state) {
    Settings page;
    page.mode = "Grayscale8";
    page.resolution = 1200;
    page.width = 2550;
    page.height = 3300;
    std::vector<double> rates, busy, quiet;
    for (auto _ : state) {
        quiet.push_back(fetch(server(), page).whole);
        std::atomic<bool> done{false};
        std::atomic<long> answered{0};
        Clock::time_point start = Clock::now();
        std::thread poller([&] {
            httplib::Client c("127.0.0.1", server().port());
            c.set_keep_alive(true);
            while (!done)
                if (auto r = c.Get("/eSCL/ScannerStatus"); r && r->status == 200) ++answered;
        });
        busy.push_back(fetch(server(), page).whole);
        done = true;
        poller.join();
        rates.push_back(answered / seconds(start));
    }
    state.counters["status_per_s"] = median(rates);
    state.counters["s_scan_busy"] = median(busy);
    state.counters["s_scan_busy_spread"] = spread(busy);
    state.counters["s_scan_quiet"] = median(quiet);
    state.counters["s_scan_quiet_spread"] = spread(quiet);
}
BENCHMARK(StatusDuringScan)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
