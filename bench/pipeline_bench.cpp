// quillon-scan's pipeline, stage by stage, on a 1200-dpi colour scan of the whole 600-dpi-class
// bed and a 300-dpi grey page of the 300-dpi class, beside memcpy of the image's bytes and a
// plain write of them to a file in the same folder. Every iteration is one round of all stages
// in turn, so that each sees the same machine; counters are the medians over the rounds, in
// seconds (s_*), and ratios (x_*) of those medians.
//
// Stages: the emulator rendering the passes; the driver on a replay scanner (its own work);
// assembly of the driver's lines into rows; PNG and TIFF encoding of the image's rows; the
// tool itself, end to end, into PNM, PNG (default level, 6 and 9) and TIFF (interleaved and
// planar), with its peak memory (MiB_*) and the file's size (MB_*). Two yardsticks for the
// tool: the image's bytes written by this process (s_write) and by a plain program started
// as the tool is (s_write_program). Where the Windows build is there (build/win32, or
// $QUILLON_WIN32_SCAN), the Windows tool makes the PNM too, under wine; s_win32_start is
// wine starting that tool for --version, and s_win32_scan each scan less the start taken
// just before it, which is what x_win32_per_linux sets beside the Linux tool. Every
// stage starts with nothing waiting to be written back (sync). Files go to
// $QUILLON_BENCH_DIR, else the system's temporary folder.
//
// PngTrade sets the PNG writer's levels and filter choices beside pnmtopng's file and the
// tool's PNM time, on grey and colour pages at 300 and 1200 dpi.
//
// RowLoops times the tool's row loops on one row of the colour scan beside memcpy of the
// row's output bytes, in interleaved rounds.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/hosts/reference_assembly.h"
#include "chart.h"
#include "identity.h"
#include "interleaved_timing.h"
#include "pass.h"
#include "pass_setup.h"
#include "replay_stage.h"
#include "samples/sample_loops.h"
#include "scan/image_assembly.h"
#include "writers/image_writer.h"

extern char** environ;

namespace {

using quillon::bench::secondsPerCall;

using namespace quillon;
using Clock = std::chrono::steady_clock;

// Every timed stage runs twice and the second run is timed, after the first has left the
// machine as the stage itself needs it; before the first, nothing is left to write back and
// two gigabytes of memory have just been given back. On this virtual machine memory left free
// for a while goes back to the host, and the first touch of such a page costs many times a
// page fault: the first stage of a round to need fresh memory beyond what had just been given
// back (the tool takes 800 MB for the colour scan, page cache included) took 0.5 s where the
// same run right after it took 0.22, whichever stage it was.
void settle() {
    ::sync();
    constexpr std::size_t kPiece = std::size_t{64} << 20;
    std::vector<void*> pieces;
    for (int i = 0; i < 32; ++i) {
        void* at = mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) break;
        for (std::size_t b = 0; b < kPiece; b += 4096) static_cast<volatile char*>(at)[b] = 1;
        pieces.push_back(at);
    }
    for (void* at : pieces) munmap(at, kPiece);
}

template <class Stage>
auto warm(Stage stage) {
    settle();
    stage();
    ::sync();
    return stage();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string outputFolder() {
    const char* dir = std::getenv("QUILLON_BENCH_DIR");
    std::filesystem::path base = dir != nullptr ? dir : std::filesystem::temp_directory_path();
    base /= "quillon-pipeline-" + std::to_string(getpid());
    std::filesystem::create_directories(base);
    return base.string();
}

struct Page {
    const char* name;
    std::vector<std::string> toolArguments;
    // The scanner's side: device class, channels and the resolution the device scans at.
    int deviceClass;
    bool colour;
    std::uint16_t scanResolution;
    bool interpolationBits;
    // The driver's side, for the replay scanner.
    std::uint8_t modelCode;
    std::uint16_t scannedWidth, scannedLines, mode, resolution;
    // The tool's side.
    std::uint16_t lineWidth, lineCount;
};

const Page kPages[] = {
    {"colour_1200dpi_600class",
     {"--model", "600", "--mode", "Color", "--resolution", "1200"},
     600,
     true,
     600,
     true,
     0x57,
     5100,
     15600,
     14,
     1200,
     10200,
     15600},
    {"grey_300dpi_300class",
     {"--model", "300", "--mode", "Gray", "--resolution", "300"},
     300,
     false,
     300,
     false,
     0x50,
     2550,
     4050,
     1,
     300,
     2550,
     4050},
};

struct ToolRun {
    double seconds = 0;
    double peakMiB = 0;
    double fileMB = 0;
    bool ok = false;
};

// The tool runs as a child of a small process forked before the benchmark holds any image:
// a child's peak memory (ru_maxrss) starts from the high-water mark of the process that
// spawned it, which for the benchmark itself would be hundreds of megabytes.
class Spawner {
public:
    Spawner() {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(toParent[0]);
            serve(toChild[0], toParent[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        request_ = toChild[1];
        answer_ = toParent[0];
    }
    ~Spawner() {
        close(request_);
        close(answer_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    ToolRun run(const std::vector<std::string>& args) {
        std::string packed;
        for (const std::string& a : args) packed += a + '\0';
        const std::uint32_t size = static_cast<std::uint32_t>(packed.size());
        ToolRun result;
        if (!writeAll(request_, &size, sizeof size) || !writeAll(request_, packed.data(), size) ||
            !readAll(answer_, &result, sizeof result))
            return ToolRun{};
        return result;
    }

private:
    static bool writeAll(int fd, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, p, size);
            if (n <= 0) return false;
            p += n, size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool readAll(int fd, void* data, std::size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0) return false;
            p += n, size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static void serve(int in, int out) {
        std::uint32_t size = 0;
        while (readAll(in, &size, sizeof size)) {
            std::string packed(size, '\0');
            if (!readAll(in, packed.data(), size)) return;
            std::vector<char*> argv;
            for (std::size_t at = 0; at < packed.size(); at = packed.find('\0', at) + 1)
                argv.push_back(&packed[at]);
            argv.push_back(nullptr);
            ToolRun run;
            const auto start = Clock::now();
            pid_t pid = 0;
            int status = 0;
            struct rusage usage {};
            // The children's standard output (a --version line) stays out of the report.
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid) {
                run.seconds = secondsSince(start);
                run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
                run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (!writeAll(out, &run, sizeof run)) return;
        }
    }

    pid_t pid_ = -1;
    int request_ = -1, answer_ = -1;
};

Spawner* theSpawner = nullptr;  // made first thing in main

// The Windows build of the tool, when there is one.
std::string win32Tool() {
    const char* set = std::getenv("QUILLON_WIN32_SCAN");
    const std::string path = set != nullptr ? set : QUILLON_ROOT_PATH "/build/win32/bin/quillon-scan.exe";
    return std::filesystem::exists(path) ? path : std::string();
}

std::vector<std::string> toolArguments(const Page& page, const std::string& path,
                                       const std::vector<std::string>& extra,
                                       const std::vector<std::string>& program) {
    std::vector<std::string> args = program;
    args.insert(args.end(), page.toolArguments.begin(), page.toolArguments.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-q", "-o", path});
    return args;
}

ToolRun runTool(Spawner& spawner, const Page& page, const std::string& path,
                const std::vector<std::string>& extra,
                const std::vector<std::string>& program = {QUILLON_SCAN_PATH}) {
    const std::vector<std::string> args = toolArguments(page, path, extra, program);
    ToolRun run = warm([&] {
        std::filesystem::remove(path);
        return spawner.run(args);
    });
    std::error_code error;
    run.fileMB = static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
    return run;
}

// The emulator making every pass of the scan, 64 lines a READ.
double renderSeconds(const Page& page) {
    const talvex::Optics optics = talvex::opticsOfClass(page.deviceClass);
    const std::vector<talvex::Channel> channels =
        page.colour ? std::vector<talvex::Channel>{talvex::Channel::red, talvex::Channel::green,
                                                   talvex::Channel::blue}
                    : std::vector<talvex::Channel>{talvex::Channel::luminance};
    const auto document = talvex::chartDocument();
    const auto start = Clock::now();
    for (talvex::Channel channel : channels) {
        talvex::PassParameters p;
        p.baseResolution = optics.baseResolution;
        p.columns = optics.bedColumns, p.rows = optics.bedLines;
        p.channel = channel;
        talvex::setGeometry(p, page.scanResolution, page.interpolationBits);
        std::vector<std::uint8_t> block(64u * p.lineBytes());
        talvex::PassRenderer renderer(*document, p);
        for (std::uint32_t line = 0; line < p.lines; line += 64) {
            const std::uint32_t n = std::min<std::uint32_t>(64, p.lines - line);
            renderer.render(line, n, block.data());
            benchmark::DoNotOptimize(block.data());
        }
    }
    return secondsSince(start);
}

// Every line of every pass through the assembler, from a block of 64 different lines.
double assemblySeconds(const Page& page, const std::vector<std::uint8_t>& lines64) {
    host::ScanPlan plan;
    plan.mode = page.colour ? host::ScanMode::Color : host::ScanMode::Gray;
    plan.resolution = page.resolution;
    host::ImageAssembler assembler;
    std::string error;
    const auto writer = host::makeDiscardingWriter();
    const auto start = Clock::now();
    if (!assembler.begin(plan, page.lineWidth, page.lineCount, 0, error)) return 0;
    for (int pass = 0; pass < assembler.passes(); ++pass)
        for (std::uint32_t y = 0; y < page.lineCount; ++y)
            if (const std::uint8_t* row = assembler.rowOf(
                    pass, lines64.data() + (y % 64) * static_cast<std::size_t>(page.lineWidth),
                    writer->rowSlot()))
                writer->writeRow(row);
    return secondsSince(start);
}

// The image's rows into a writer, the file thrown away.
double encodeSeconds(std::unique_ptr<host::ImageWriter> writer, const host::ImageInfo& info,
                     const std::vector<std::uint8_t>& image) {
    const std::size_t rowBytes = host::rowBytes(info);
    std::FILE* file = std::fopen("/dev/null", "wb");
    if (file == nullptr) return 0;
    const auto start = Clock::now();
    if (writer->open(file, info)) {
        for (std::uint32_t y = 0; y < info.height; ++y) writer->writeRow(image.data() + y * rowBytes);
        writer->finish();
    }
    const double seconds = secondsSince(start);
    std::fclose(file);
    return seconds;
}

double writeSeconds(const std::string& path, std::uint64_t bytes, const std::vector<std::uint8_t>& block) {
    std::filesystem::remove(path);
    const auto start = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    for (std::uint64_t done = 0; done < bytes; done += block.size())
        std::fwrite(block.data(), 1,
                    static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done)), file);
    std::fclose(file);
    return secondsSince(start);
}

// The image's bytes copied into memory of their own, fresh as the colour planes are.
double memcpySeconds(std::uint64_t bytes, const std::vector<std::uint8_t>& block) {
    const auto start = Clock::now();
    std::unique_ptr<std::uint8_t[]> to(new std::uint8_t[bytes]);
    for (std::uint64_t done = 0; done < bytes; done += block.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
        std::memcpy(to.get() + done, block.data(), n);
    }
    benchmark::DoNotOptimize(to.get());
    return secondsSince(start);
}

// The PNM file's pixels, for the encoders: the real page, not a pattern.
bool loadPnm(const std::string& path, std::vector<std::uint8_t>& image, const host::ImageInfo& info) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t bytes = host::rowBytes(info) * info.height;
    image.resize(bytes);
    bool ok = std::fseek(file, -static_cast<long>(bytes), SEEK_END) == 0 &&
              std::fread(image.data(), 1, bytes, file) == bytes;
    std::fclose(file);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Pipeline(benchmark::State& state) {
    const Page& page = kPages[state.range(0)];
    state.SetLabel(page.name);
    const std::string dir = outputFolder();
    host::ImageInfo info;
    info.width = page.lineWidth;
    info.height = page.lineCount;
    info.channels = page.colour ? 3 : 1;
    info.dpiX = info.dpiY = page.resolution;
    const std::uint64_t imageBytes = host::rowBytes(info) * info.height;

    std::vector<std::uint8_t> lines64(64u * page.lineWidth);
    std::mt19937 random(1);
    for (auto& b : lines64) b = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> block(512 * 1024, 0x5A);
    std::vector<std::uint8_t> image;
    Spawner& spawner = *theSpawner;

    std::map<std::string, std::vector<double>> samples;
    const std::string windows = win32Tool();
    bool failed = false;
    for (auto _ : state) {
        auto note = [&](const char* key, double value) { samples[key].push_back(value); };
        note("s_memcpy", warm([&] { return memcpySeconds(imageBytes, block); }));
        const std::string plainPath = dir + "/plain.bin";
        note("s_write", warm([&] { return writeSeconds(plainPath, imageBytes, block); }));
        const ToolRun plain = warm([&] {
            std::filesystem::remove(plainPath);
            return spawner.run({QUILLON_PLAIN_WRITE_PATH, plainPath, std::to_string(imageBytes)});
        });
        failed = failed || !plain.ok;
        note("s_write_program", plain.seconds);
        std::filesystem::remove(plainPath);
        struct ToolCase {
            const char* key;
            const char* file;
            std::vector<std::string> extra;
        };
        const ToolCase tools[] = {{"pnm", "scan.pnm", {}},
                                  {"png", "scan.png", {}},
                                  {"png6", "scan6.png", {"--png-level", "6"}},
                                  {"png9", "scan9.png", {"--png-level", "9"}},
                                  {"pdf", "scan.pdf", {}},
                                  {"tiff", "scan.tif", {}},
                                  {"tiff_planar", "planar.tif", {"--tiff-planar"}}};
        for (const ToolCase& t : tools) {
            const std::string path = dir + "/" + t.file;
            const ToolRun run = runTool(spawner, page, path, t.extra);
            failed = failed || !run.ok;
            note((std::string("s_tool_") + t.key).c_str(), run.seconds);
            note((std::string("MiB_tool_") + t.key).c_str(), run.peakMiB);
            note((std::string("MB_file_") + t.key).c_str(), run.fileMB);
            if (std::string(t.key) == "pnm") failed = failed || !loadPnm(path, image, info);
            std::filesystem::remove(path);
        }
        if (!windows.empty()) {
            const std::vector<std::string> wine = {QUILLON_ROOT_PATH "/scripts/wine-run", windows};
            std::vector<std::string> version = wine;
            version.push_back("--version");
            const ToolRun start = warm([&] { return spawner.run(version); });
            const std::string path = dir + "/win32.pnm";
            const ToolRun run = runTool(spawner, page, path, {}, wine);
            failed = failed || !start.ok || !run.ok;
            // Wine's start varies by milliseconds from one round to the next, more than the
            // grey page's whole scan takes: start and scan are taken in turn nine times, and
            // each scan less the start just before it is noted (s_win32_scan).
            std::vector<double> starts{start.seconds}, scans{run.seconds}, less{run.seconds - start.seconds};
            const std::vector<std::string> args = toolArguments(page, path, {}, wine);
            for (int k = 1; k < 9; ++k) {
                const ToolRun again = spawner.run(version);
                std::filesystem::remove(path);
                const ToolRun scan = spawner.run(args);
                failed = failed || !again.ok || !scan.ok;
                starts.push_back(again.seconds);
                scans.push_back(scan.seconds);
                less.push_back(scan.seconds - again.seconds);
            }
            note("s_win32_start", median(starts));
            note("s_win32_tool_pnm", median(scans));
            note("s_win32_scan", median(less));
            std::filesystem::remove(path);
        }
        note("s_render", warm([&] { return renderSeconds(page); }));
        note("s_driver", warm([&] {
                 const auto start = Clock::now();
                 quillon::bench::replayWholeScan(page.modelCode, page.scannedWidth, page.scannedLines,
                                                 page.mode, page.resolution);
                 return secondsSince(start);
             }));
        note("s_assembly", warm([&] { return assemblySeconds(page, lines64); }));
        host::DeflateEncoding png;
        png.workers = host::encoderThreads();
        note("s_encode_png", warm([&] { return encodeSeconds(host::makePngWriter(png), info, image); }));
        note("s_encode_tiff",
             warm([&] { return encodeSeconds(host::makeWriter(host::FileFormat::Tiff), info, image); }));
        image = {};
    }
    std::filesystem::remove_all(dir);
    if (failed) state.SkipWithError("the tool failed a scan");
    std::map<std::string, double> m;
    for (auto& [key, values] : samples) m[key] = state.counters[key] = median(values);
    state.counters["MB_image"] = static_cast<double>(imageBytes) / 1e6;
    state.counters["MiB_planes"] = page.colour ? 2.0 * static_cast<double>(imageBytes) / 3 / (1 << 20) : 0;
    state.counters["x_pnm_per_write"] = m["s_tool_pnm"] / m["s_write"];
    state.counters["x_pnm_per_write_program"] = m["s_tool_pnm"] / m["s_write_program"];
    if (!windows.empty()) state.counters["x_win32_per_linux"] = m["s_win32_scan"] / m["s_tool_pnm"];
    state.counters["x_png_per_pnm"] = m["s_tool_png"] / m["s_tool_pnm"];
    state.counters["x_tiff_per_pnm"] = m["s_tool_tiff"] / m["s_tool_pnm"];
    state.counters["x_pdf_per_pnm"] = m["s_tool_pdf"] / m["s_tool_pnm"];
    state.counters["x_assembly_per_memcpy"] = m["s_assembly"] / m["s_memcpy"];
}
BENCHMARK(Pipeline)->DenseRange(0, std::size(kPages) - 1)->Iterations(3)->Unit(benchmark::kSecond);

// The PNG trade on the chart: the tool's PNM, PNG and PDF of a page, pnmtopng's PNG of the
// PNM (netpbm, the yardstick: libpng's defaults), and the page's rows encoded in this process
// at each level and filter choice on three deflate threads, as on four processors.
// MB_* are file sizes, x_size_* a file's size / pnmtopng's, x_time_* its encoding time / the
// tool's PNM time (the tool's own x_png_per_pnm and x_pdf_per_pnm are whole scans).
struct TradePage {
    const char* name;
    std::vector<std::string> toolArguments;
};

const TradePage kTradePages[] = {
    {"grey_300dpi", {"--model", "600", "--mode", "Gray", "--resolution", "300"}},
    {"grey_1200dpi", {"--model", "600", "--mode", "Gray", "--resolution", "1200"}},
    {"colour_300dpi", {"--model", "600", "--mode", "Color", "--resolution", "300"}},
    {"colour_1200dpi", {"--model", "600", "--mode", "Color", "--resolution", "1200"}},
};

struct TradeEncoding {
    const char* key;
    int level;
    bool runLength, upOnly;
};

// Level 1 is run-length matching (the default) or zlib's own; the "up" rows are the writer
// before the filter was chosen per row.
const TradeEncoding kTradeEncodings[] = {
    {"l1_zlib_up", 1, false, true},   {"l1_runs_up", 1, true, true}, {"l1_zlib_rows", 1, false, false},
    {"l1_runs_rows", 1, true, false}, {"l4_rows", 4, false, false},  {"l6_up", 6, false, true},
    {"l6_rows", 6, false, false},     {"l9_rows", 9, false, false},
};

// Width, height and channels from a binary PNM's header (no comments after the first line).
bool pnmShape(const std::string& path, host::ImageInfo& info) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char magic[3] = {};
    unsigned width = 0, height = 0, top = 0;
    int c = 0;
    bool ok = std::fscanf(file, "%2s", magic) == 1;
    while (ok && (c = std::fgetc(file)) != EOF && (c == '\n' || c == '#'))
        if (c == '#')
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
    ok = ok && c != EOF && std::ungetc(c, file) != EOF &&
         std::fscanf(file, "%u %u %u", &width, &height, &top) == 3;
    std::fclose(file);
    info.width = width, info.height = height;
    info.channels = std::string(magic) == "P6" ? 3 : 1;
    return ok && top == 255;
}

double encodeToFile(std::unique_ptr<host::ImageWriter> writer, const host::ImageInfo& info,
                    const std::vector<std::uint8_t>& image, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const std::size_t rowBytes = host::rowBytes(info);
    const auto start = Clock::now();
    bool ok = writer->open(file, info);
    for (std::uint32_t y = 0; ok && y < info.height; ++y) ok = writer->writeRow(image.data() + y * rowBytes);
    ok = ok && writer->finish();
    const double seconds = secondsSince(start);
    std::fclose(file);
    return ok ? seconds : 0;
}

double fileMB(const std::string& path) {
    std::error_code error;
    return static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
}

void PngTrade(benchmark::State& state) {
    const TradePage& page = kTradePages[state.range(0)];
    state.SetLabel(page.name);
    const std::string dir = outputFolder();
    Spawner& spawner = *theSpawner;
    Page tool{};
    tool.toolArguments = page.toolArguments;
    std::map<std::string, std::vector<double>> samples;
    bool failed = false;
    double reference = 0;
    for (auto _ : state) {
        auto note = [&](const std::string& key, double value) { samples[key].push_back(value); };
        const std::string pnm = dir + "/page.pnm";
        const ToolRun plain = runTool(spawner, tool, pnm, {});
        note("s_tool_pnm", plain.seconds);
        for (const char* format : {"png", "pdf"}) {
            const std::string path = dir + "/page." + format;
            const ToolRun run = runTool(spawner, tool, path, {});
            failed = failed || !run.ok;
            note(std::string("x_") + format + "_per_pnm", run.seconds / plain.seconds);
            note(std::string("MB_tool_") + format, run.fileMB);
            std::filesystem::remove(path);
        }
        host::ImageInfo info;
        std::vector<std::uint8_t> image;
        failed = failed || !plain.ok || !pnmShape(pnm, info) || !loadPnm(pnm, image, info);
        if (failed) break;
        if (reference == 0) {
            const std::string yardstick = dir + "/pnmtopng.png";
            const ToolRun run =
                spawner.run({"/bin/sh", "-c", "pnmtopng '" + pnm + "' > '" + yardstick + "'"});
            failed = failed || !run.ok;
            reference = fileMB(yardstick);
            std::filesystem::remove(yardstick);
        }
        for (const TradeEncoding& e : kTradeEncodings) {
            host::DeflateEncoding encoding;
            encoding.level = e.level;
            encoding.runLength = e.runLength;
            encoding.upFilterOnly = e.upOnly;
            encoding.workers = 3;
            const std::string path = dir + "/trade.png";
            const double seconds =
                warm([&] { return encodeToFile(host::makePngWriter(encoding), info, image, path); });
            failed = failed || seconds == 0;
            note(std::string("x_size_") + e.key, fileMB(path) / reference);
            note(std::string("x_time_") + e.key, seconds / plain.seconds);
            std::filesystem::remove(path);
        }
        std::filesystem::remove(pnm);
    }
    std::filesystem::remove_all(dir);
    if (failed || reference == 0) state.SkipWithError("a scan, pnmtopng or an encoding failed");
    for (auto& [key, values] : samples) state.counters[key] = median(values);
    state.counters["MB_pnmtopng"] = reference;
    state.counters["x_size_tool_png"] = state.counters["MB_tool_png"] / reference;
}
BENCHMARK(PngTrade)->DenseRange(0, std::size(kTradePages) - 1)->Iterations(3)->Unit(benchmark::kSecond);

// One row of the 1200-dpi colour scan (10200 pixels): x_memcpy = memcpy time of the output
// bytes / loop time (at least 1 is as fast as memcpy), x_reference = reference time / loop time,
// x_copy_loop = time of vectorCopy of the output bytes / loop time.
// memcpy copies as many bytes from the loop's own source into the loop's own output. In the
// cache it is the same row every time; from memory, as in the tool, where the first two
// channels wait in planes far larger than the caches, each call takes the next row of 96 MB
// of planes, and memcpy the same bytes the loop read.
void registerPlaneInterleave(const host::SampleLoops* path, std::size_t bytes) {
    constexpr std::size_t kPixels = 10200;
    const std::string name =
        std::string("RowLoops/interleave") + (bytes == 1 ? "8" : "16") + "_from_memory/" + path->name;
    benchmark::RegisterBenchmark(name.c_str(), [path, bytes](benchmark::State& state) {
        const std::size_t rowBytes = kPixels * bytes;
        const std::size_t rows = (32u << 20) / rowBytes;
        std::vector<std::uint8_t> planes(3 * rows * rowBytes, 7), out(3 * rowBytes);
        std::size_t row = 0, copyRow = 0;
        const auto f = bytes == 1 ? path->interleave8 : path->interleave16;
        const auto fast = [&] {
            const std::uint8_t* at = planes.data() + 3 * row * rowBytes;
            f(out.data(), at, at + rowBytes, at + 2 * rowBytes, kPixels);
            row = (row + 1) % rows;
            benchmark::DoNotOptimize(out.data());
        };
        const auto copy = [&] {
            std::memcpy(out.data(), planes.data() + copyRow * out.size(), out.size());
            copyRow = (copyRow + 1) % rows;
            benchmark::DoNotOptimize(out.data());
        };
        for (auto _ : state) fast();
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
        const std::vector<double> t = secondsPerCall({fast, copy});
        state.counters["x_memcpy"] = t[1] / t[0];
        state.counters["ns_per_pixel"] = t[0] * 1e9 / kPixels;
    });
}

// Scaling and the byte swap from memory, as the tool runs them on rows of the 1200-dpi planes:
// each call takes the next row of 96 MB of 16-bit samples, and memcpy the same bytes.
void registerRowFromMemory(const host::SampleLoops* path, bool swap) {
    constexpr std::size_t kPixels = 10200;
    const std::string name =
        std::string("RowLoops/") + (swap ? "swap16_rgb" : "scale16_12bit") + "_from_memory/" + path->name;
    benchmark::RegisterBenchmark(name.c_str(), [path, swap](benchmark::State& state) {
        // a channel's line to scale, as each pass scales its own; a whole RGB row to swap
        const std::size_t samples = swap ? 3 * kPixels : kPixels;
        const std::size_t rowBytes = 2 * samples;
        const std::size_t rows = (96u << 20) / rowBytes;
        std::vector<std::uint8_t> source(rows * rowBytes, 7), out(rowBytes);
        std::size_t row = 0, copyRow = 0;
        const auto fast = [&] {
            const std::uint8_t* at = source.data() + row * rowBytes;
            if (swap)
                path->swap16(out.data(), at, samples);
            else
                path->scale16(out.data(), at, samples, 12);
            row = (row + 1) % rows;
            benchmark::DoNotOptimize(out.data());
        };
        const auto copy = [&] {
            std::memcpy(out.data(), source.data() + copyRow * rowBytes, rowBytes);
            copyRow = (copyRow + 1) % rows;
            benchmark::DoNotOptimize(out.data());
        };
        for (auto _ : state) fast();
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rowBytes));
        const std::vector<double> t = secondsPerCall({fast, copy});
        state.counters["x_memcpy"] = t[1] / t[0];
        state.counters["ns_per_pixel"] = t[0] * 1e9 / kPixels;
    });
}

// A loop of 16-byte loads and stores: what a loop that reads and writes each byte once
// reaches in the cache, beside memcpy, which may copy by other means (rep movsb).
void vectorCopy(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
        asm("" : "+x"(a), "+x"(b));  // or the compiler makes this loop a call of memcpy
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
    }
    std::memcpy(out + i, in + i, n - i);
}

void registerRowLoops() {
    constexpr std::size_t kPixels = 10200;
    struct Loop {
        const char* name;
        std::size_t outBytes;
    };
    std::vector<const host::SampleLoops*> paths = {&host::plainSampleLoops()};
    if (host::sse2SampleLoops() != nullptr) paths.push_back(host::sse2SampleLoops());
    if (host::ssse3SampleLoops() != nullptr) paths.push_back(host::ssse3SampleLoops());
    if (host::avx2SampleLoops() != nullptr) paths.push_back(host::avx2SampleLoops());
    for (const host::SampleLoops* path : paths) {
        registerPlaneInterleave(path, 1);
        registerPlaneInterleave(path, 2);
        registerRowFromMemory(path, false);
        registerRowFromMemory(path, true);
    }
    for (const host::SampleLoops* path : paths)
        for (const char* loop :
             {"interleave8", "interleave16", "scale16_12bit", "swap16_rgb", "filter_rgb8"}) {
            const std::string name = std::string("RowLoops/") + loop + "_in_cache/" + path->name;
            benchmark::RegisterBenchmark(name.c_str(), [path, loop](benchmark::State& state) {
                const std::string what = loop;
                const bool wide = what != "interleave8";
                std::vector<std::uint8_t> in(3 * kPixels * (wide ? 2 : 1) * (what == "swap16_rgb" ? 3 : 1));
                std::mt19937 random(2);
                for (auto& b : in) b = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> out(6 * 3 * kPixels + 64), ref(out.size());
                const std::size_t channel = kPixels * (wide ? 2 : 1);
                const std::uint8_t* sources[3] = {in.data(), in.data() + channel, in.data() + 2 * channel};
                std::function<void()> fast, reference;
                std::size_t outBytes = 0;
                if (what == "interleave8" || what == "interleave16") {
                    outBytes = 3 * channel;
                    const auto f = wide ? path->interleave16 : path->interleave8;
                    fast = [&, f] { f(out.data(), sources[0], sources[1], sources[2], kPixels); };
                    reference = [&] {
                        host::reference::interleave(ref.data(), sources, kPixels, wide ? 2 : 1);
                    };
                } else if (what == "filter_rgb8") {
                    // PNG's filter choice on an 8-bit RGB row under another (random bytes:
                    // every filter's sum is worked out the same whatever the bytes).
                    outBytes = 3 * kPixels;
                    const std::uint8_t* row = in.data() + outBytes;
                    fast = [&, row] { path->filterRow(out.data(), row, in.data(), outBytes, 3); };
                    reference = [&, row] {
                        host::plainSampleLoops().filterRow(ref.data(), row, in.data(), outBytes, 3);
                    };
                } else if (what == "scale16_12bit") {
                    outBytes = channel;  // one channel's line, as each pass scales its own
                    fast = [&] { path->scale16(out.data(), in.data(), kPixels, 12); };
                    reference = [&] { host::reference::scale16(ref.data(), in.data(), kPixels, 12); };
                } else {
                    outBytes = 3 * channel;  // a 16-bit RGB row for PNG or PNM
                    fast = [&] { path->swap16(out.data(), in.data(), 3 * kPixels); };
                    reference = [&] { host::reference::swap16(ref.data(), in.data(), 3 * kPixels); };
                }
                const auto copy = [&] {
                    std::memcpy(out.data(), in.data(), outBytes);
                    benchmark::DoNotOptimize(out.data());
                };
                for (auto _ : state) {
                    fast();
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outBytes));
                const auto loopCopy = [&] {
                    vectorCopy(out.data(), in.data(), outBytes);
                    benchmark::DoNotOptimize(out.data());
                };
                const std::vector<double> t = secondsPerCall({fast, reference, copy, loopCopy});
                state.counters["x_memcpy"] = t[2] / t[0];
                state.counters["x_copy_loop"] = t[3] / t[0];
                state.counters["x_reference"] = t[1] / t[0];
                state.counters["ns_per_pixel"] = t[0] * 1e9 / kPixels;
            });
        }
}

}  // namespace

int main(int argc, char** argv) {
    Spawner spawner;
    theSpawner = &spawner;
    const bool wine = !win32Tool().empty();
    if (wine) {
        // The prefix's first programs are slow while wine settles in: one small scan first.
        spawner.run({QUILLON_ROOT_PATH "/scripts/wine-run", "--keep-server"});
        const std::string warm = outputFolder() + "/warm-up.pnm";
        spawner.run(
            {QUILLON_ROOT_PATH "/scripts/wine-run", win32Tool(), "--resolution", "30", "-q", "-o", warm});
        std::filesystem::remove_all(std::filesystem::path(warm).parent_path());
    }
    registerRowLoops();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (wine) spawner.run({QUILLON_ROOT_PATH "/scripts/wine-run", "--stop-server"});
    return 0;
}
