// quillon-escl against the tool, over loopback, on the emulated scanner (simulated time):
//   FirstByte         time to the first image byte of NextDocument (s_first_byte) beside the
//                     whole document's (s_document), a 300-dpi colour page in PNG;
//   Colour1200        a 1200-dpi colour job (a 2 x 2 inch area, PNG) streamed to a client
//                     (s_streamed) against quillon-scan writing it to a file (s_tool_file),
//                     x_streamed_per_tool their ratio (goal: 1.1 or less); the server's peak
//                     memory over the job (MiB_server_peak_growth, its VmHWM less its size
//                     before the first job) beside the tool's whole peak (MiB_tool_peak);
//   StatusDuringScan  ScannerStatus answered on a kept connection while a grey 300-dpi page
//                     streams to another client: requests per second (status_per_s), and the
//                     page's time with (s_scan_busy) and without (s_scan_quiet) the load.
// Counters are medians over the iterations.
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

// One server for the whole run; stopped when the program ends.
ServerProcess& server() {
    static ServerProcess s;
    static bool started =
        s.start() ||
        (std::fprintf(stderr, "escl_bench: the server did not start: %s\n", s.said().c_str()), false);
    (void)started;
    return s;
}

long kibField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

Settings page(const char* mode, unsigned dpi) {
    Settings s;
    s.mode = mode;
    s.resolution = dpi;
    s.width = 2550;
    s.height = 3300;
    return s;
}

// The document's bytes counted as they come; the time of the first.
struct Fetched {
    std::size_t bytes = 0;
    double firstByte = 0, whole = 0;
};

Fetched fetch(const Settings& s) {
    EsclClient client(server().port());
    Fetched f;
    Answer job = client.post("/eSCL/ScanJobs", settingsXml(s));
    if (job.status != 201) return f;
    Clock::time_point start = Clock::now();
    client.stream(EsclClient::jobPath(job) + "/NextDocument", [&](const char*, std::size_t n) {
        if (f.bytes == 0) f.firstByte = seconds(start);
        f.bytes += n;
        return true;
    });
    f.whole = seconds(start);
    return f;
}

void FirstByte(benchmark::State& state) {
    std::vector<double> first, whole;
    for (auto _ : state) {
        Fetched f = fetch(page("RGB24", 300));
        if (f.bytes == 0) state.SkipWithError("no document");
        first.push_back(f.firstByte);
        whole.push_back(f.whole);
    }
    state.counters["s_first_byte"] = median(first);
    state.counters["s_document"] = median(whole);
}
BENCHMARK(FirstByte)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// quillon-scan for the same settings into a file; its peak memory in KiB.
double toolScan(const std::string& file, long& peakKiB) {
    std::vector<std::string> args = {QUILLON_SCAN_PATH,
                                     "-q",
                                     "--mode",
                                     "Color",
                                     "--resolution",
                                     "1200",
                                     "-x",
                                     "50.8",
                                     "-y",
                                     "50.8",
                                     "-o",
                                     file};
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
    s.width = s.height = 600;
    std::string file = (std::filesystem::temp_directory_path() / "escl_bench_tool.png").string();
    pid_t pid = server().pid();
    long before = kibField(pid, "VmRSS:");
    std::vector<double> streamed, tool;
    long toolPeak = 0;
    for (auto _ : state) {
        Fetched f = fetch(s);
        if (f.bytes == 0) state.SkipWithError("no document");
        streamed.push_back(f.whole);
        tool.push_back(toolScan(file, toolPeak));
    }
    std::filesystem::remove(file);
    state.counters["s_streamed"] = median(streamed);
    state.counters["s_tool_file"] = median(tool);
    state.counters["x_streamed_per_tool"] = median(streamed) / median(tool);
    state.counters["MiB_server_peak_growth"] = (kibField(pid, "VmHWM:") - before) / 1024.0;
    state.counters["MiB_tool_peak"] = toolPeak / 1024.0;
}
BENCHMARK(Colour1200)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void StatusDuringScan(benchmark::State& state) {
    std::vector<double> rates, busy, quiet;
    for (auto _ : state) {
        quiet.push_back(fetch(page("Grayscale8", 300)).whole);
        std::atomic<bool> done{false};
        std::atomic<long> answered{0};
        Clock::time_point start = Clock::now();
        std::thread poller([&] {
            httplib::Client c("127.0.0.1", server().port());
            c.set_keep_alive(true);
            while (!done)
                if (auto r = c.Get("/eSCL/ScannerStatus"); r && r->status == 200) ++answered;
        });
        busy.push_back(fetch(page("Grayscale8", 300)).whole);
        done = true;
        poller.join();
        rates.push_back(answered / seconds(start));
    }
    state.counters["status_per_s"] = median(rates);
    state.counters["s_scan_busy"] = median(busy);
    state.counters["s_scan_quiet"] = median(quiet);
}
BENCHMARK(StatusDuringScan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
