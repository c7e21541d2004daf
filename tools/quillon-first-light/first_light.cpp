// quillon-first-light: walks a real scanner through what every scan needs (finding it,
// identification and readiness, a small grey scan, a small colour scan) and writes one
// report with the transport's trace, saying in plain words what failed. A report from the
// field is that one file.
//
//   quillon-first-light [-d DEVICE] [-o REPORT] [--transport LIBRARY] [--driver LIBRARY]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "quillon.h"
#include "scsi_scanners.h"
#include "status/status_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#endif

namespace {

using Export = void(QUILLON_CALL*)(void*);

// The driver's entry points. loadDriver returns true only when all five are found, so the code
// after it calls them without null checks. Each takes a pointer to a block.
struct Driver {
    Export initialize = nullptr, defaults = nullptr, start = nullptr, image = nullptr, abort = nullptr;
};

// The transport is loaded first, by its full path; the driver then takes it for its own
// TALVEX32 instead of the emulator (docs/transports.md).
bool loadDriver(const std::string& transport, const std::string& driver, Driver& d, std::string& error) {
#if defined(_WIN32)
    HMODULE t = LoadLibraryA(transport.c_str());
    // The driver is not tried when the transport failed, so one null test covers both, and the
    // message names the library that did not load.
    HMODULE q = t != nullptr ? LoadLibraryA(driver.c_str()) : nullptr;
    if (q == nullptr) {
        error = "cannot load " + (t == nullptr ? transport : driver) + " (error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    auto find = [&](const char* name) {
        // The step through void* avoids compiler warnings about casting between unlike function
        // types.
        return reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(q, name)));
    };
#else
    // RTLD_GLOBAL lets a library loaded later resolve its symbols against this one, so the
    // transport must come first. RTLD_NOW makes an unresolved function fail here and not in the
    // middle of a scan. Neither handle is closed: the libraries stay loaded until the process
    // ends.
    void* t = dlopen(transport.c_str(), RTLD_NOW | RTLD_GLOBAL);
    void* q = t != nullptr ? dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (q == nullptr) {
        error = dlerror();
        return false;
    }
    auto find = [&](const char* name) { return reinterpret_cast<Export>(dlsym(q, name)); };
#endif
    d.initialize = find("vInitializeScanner");
    d.defaults = find("vDefaultAttribute");
    d.start = find("vScannerStartScan");
    d.image = find("vScannerGetImage");
    d.abort = find("vScannerAbortScan");
    if (d.initialize == nullptr || d.defaults == nullptr || d.start == nullptr || d.image == nullptr ||
        d.abort == nullptr) {
        error = driver + " lacks the driver's exports";
        return false;
    }
    return true;
}

// Each line is printed at once and also kept, so the person at the scanner sees progress while the
// report file is written only at the end. A failure sticks: a later step that passes does not
// clear it.
struct Report {
    std::vector<std::string> lines;
    bool failed = false;
    void say(const std::string& line) {
        lines.push_back(line);
        std::printf("%s\n", line.c_str());
    }
    void step(int n, const char* what, bool ok, const std::string& detail) {
        say(std::to_string(n) + ". " + what + ": " + (ok ? "passed" : "FAILED") +
            (detail.empty() ? "" : " - " + detail));
        failed = failed || !ok;
    }
};

// What a failed status means for the person at the scanner.
std::string plainWords(std::int32_t status) {
    // A status in none of the groups below gets only this description.
    std::string text = quillon::host::describeStatus(status);
    // The sense statuses run downwards from QUILLON_SENSE_FIRST to QUILLON_SENSE_LAST, hence the
    // range test that looks reversed.
    if (status == QUILLON_STATUS_TRANSPORT_FAILURE)
        text +=
            ". The scanner could not be reached or a command failed on the way: the TALVEX32 lines of the "
            "trace below say which and why";
    else if (status <= QUILLON_SENSE_FIRST && status >= QUILLON_SENSE_LAST)
        text += ". The scanner itself refused a command: the last commands of the trace show which";
    else if (status == QUILLON_STATUS_NOT_SUPPORTED)
        text += ". The device answered, but is not one of the scanners this driver knows";
    return text;
}

// One scan of `mode` over a 1 x 1 inch window at 100 dpi; the pixels it delivered.
std::int32_t scan(const Driver& d, std::uint16_t mode, std::size_t& pixels, std::string& geometry) {
    QuillonScanAttributeBlock a;
    std::memset(&a, 0, sizeof a);
    // The defaults go in before the test's own values, since the driver would otherwise be free to
    // overwrite them.
    d.defaults(&a);
    a.mode = mode;
    a.resolution = 100;
    // The window is in thousandths of an inch: it starts one inch in from the left and the top,
    // and its width of 1000 at 100 dpi comes to about 100 samples a line.
    a.windowLeft = 1000;
    a.windowTop = 1000;
    a.windowWidth = 1000;
    a.windowHeight = 1000;
    d.start(&a);
    if (a.header.status != QUILLON_STATUS_SUCCESS) return a.header.status;
    // The width and count come from the block after the start call, so the report shows what the
    // driver settled on and not what was asked for.
    geometry = std::to_string(a.lineWidth) + " x " + std::to_string(a.lineCount);
    // Room for the 16 lines each request below asks for, at one byte a sample: a line width of 100
    // needs 1600 bytes. The two figures of 16 must change together.
    std::vector<std::uint8_t> buffer(std::size_t{a.lineWidth} * 16);
    const int passes = mode == QUILLON_MODE_COLOUR_THREE_PASS ? 3 : 1;
    // One start serves all passes, and each pass reads until no lines are left. A 100 x 100 window
    // therefore counts 10000 samples in grey and 30000 in three-pass colour.
    for (int pass = 0; pass < passes; ++pass) {
        for (;;) {
            QuillonImageRequestBlock r;
            std::memset(&r, 0, sizeof r);
            r.outputBuffer = buffer.data();
            r.linesRequested = 16;
            d.image(&r);
            if (r.header.status != QUILLON_STATUS_LINES_DELIVERED) {
                // The abort gets a header of its own, so the status that ended the scan is still
                // in r to be returned.
                QuillonBlockHeader h{};
                d.abort(&h);
                return r.header.status;
            }
            // Adds to the caller's count without resetting it, so the caller must start it at
            // zero.
            pixels += static_cast<std::size_t>(r.linesDelivered) * a.lineWidth;
            if (r.linesLeft == 0) break;
        }
    }
    return QUILLON_STATUS_SUCCESS;
}

// A file that cannot be opened gives an empty string, so the report is still written when there is
// no trace.
std::string readAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// An empty value removes the variable on Windows but sets it to empty elsewhere.
void setEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

// Exits with 0 when every step passed, 1 when one failed, and 2 for a usage error or a report that
// cannot be written.
int main(int argc, char** argv) {
    std::string device, reportPath = "quillon-first-light.txt";
    std::string transport = QUILLON_FIRST_LIGHT_TRANSPORT, driver = QUILLON_FIRST_LIGHT_DRIVER;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, matches no branch and ends in the usage
        // message.
        const bool more = i + 1 < argc;
        if (a == "-d" && more)
            device = argv[++i];
        else if (a == "-o" && more)
            reportPath = argv[++i];
        else if (a == "--transport" && more)
            transport = argv[++i];
        else if (a == "--driver" && more)
            driver = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [-d DEVICE] [-o REPORT] [--transport LIBRARY] [--driver LIBRARY]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::string tracePath = reportPath + ".trace";
    // A trace left over from an earlier run would otherwise end up in this report.
    std::remove(tracePath.c_str());
    // Set before loadDriver runs, so the variables are in place however early the libraries read
    // them.
    setEnvironment("TALVEX_TRACE", tracePath);
    if (!device.empty()) setEnvironment("TALVEX_DEVICE", device);

    Report report;
    char when[64] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    report.say(std::string("Quillon first light, ") + when);
#if defined(_WIN32)
    report.say("system: Windows");
#else
    utsname u{};
    uname(&u);
    report.say(std::string("system: ") + u.sysname + " " + u.release + " " + u.machine);
#endif
    // The system's own list is taken before any library is loaded, so the report shows what is
    // attached even if loading fails.
    const auto scanners = quillon::os_scsi::listScanners();
    report.say("transport: " + transport);
    report.say("driver: " + driver);

    std::string found;
    for (const auto& s : scanners)
        found += "\n   " + s.path + "  " + s.vendor + " " + s.model + " " + s.revision + " (adapter " +
                 std::to_string(s.adapter) + ", target " + std::to_string(s.target) + ")";
    // Naming a device is enough to pass, even when the system lists none; the detail then still
    // says that nothing was listed.
    report.step(1, "finding the scanner", !scanners.empty() || !device.empty(),
                scanners.empty()
                    ? "the system lists no SCSI scanner: check the cable, the terminator, the power "
                      "and the adapter's driver (docs/hardware.md)"
                    : std::to_string(scanners.size()) + " found:" + found);

    Driver d;
    std::string error;
    if (!loadDriver(transport, driver, d, error)) {
        report.step(2, "loading the driver and the transport", false, error);
    } else {
        QuillonDeviceInfoBlock info;
        std::memset(&info, 0, sizeof info);
        d.initialize(&info);
        const bool identified = info.header.status == QUILLON_STATUS_SUCCESS;
        char detail[160];
        // The revision holds its major part in the high byte and its minor part in the low one:
        // 0x0105 prints as 1.05. The text is used only when identification succeeded.
        std::snprintf(detail, sizeof detail, "model %s, revision %u.%02u, options 0x%02X",
                      info.modelId == QUILLON_MODEL_600 ? "600-dpi class" : "300-dpi class",
                      info.productRevision >> 8, info.productRevision & 0xFF, info.optionFlags);
        report.step(2, "identification and readiness", identified,
                    identified ? detail : plainWords(info.header.status));
        // Without identification the scans are skipped, so the report ends at the step that really
        // failed.
        if (identified) {
            struct Kind {
                const char* what;
                std::uint16_t mode;
            };
            const Kind kinds[] = {
                {"a grey scan, 1 x 1 inch at 100 dpi", QUILLON_MODE_MONO},
                {"a colour scan (three passes), 1 x 1 inch at 100 dpi", QUILLON_MODE_COLOUR_THREE_PASS}};
            // Steps 1 and 2 are taken by the search and the identification.
            int n = 3;
            for (const Kind& k : kinds) {
                std::size_t pixels = 0;
                std::string geometry;
                const std::int32_t status = scan(d, k.mode, pixels, geometry);
                report.step(n++, k.what, status == QUILLON_STATUS_SUCCESS,
                            status == QUILLON_STATUS_SUCCESS
                                ? geometry + ", " + std::to_string(pixels) + " samples"
                                : plainWords(status));
            }
        }
    }
    report.say(report.failed
                   ? "Something failed: the step above marked FAILED says what, the trace below how."
                   : "Everything passed: the scanner works with this driver.");

    // Reached after a failed step too, since that is when the report matters most.
    FILE* out = std::fopen(reportPath.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", reportPath.c_str());
        return 2;
    }
    for (const auto& line : report.lines) std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "\n--- the transport's trace ---\n%s", readAll(tracePath).c_str());
    std::fclose(out);
    // The trace is in the report by now. When the report could not be opened, the return above
    // leaves the trace file in place.
    std::remove(tracePath.c_str());
    std::printf("report: %s\n", reportPath.c_str());
    return report.failed ? 1 : 0;
}
