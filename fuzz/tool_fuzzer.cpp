// quillon-scan's own parsing: the command line, the pattern and tone-table files it names, the
// checks against a scanner's offer and the settings text it hands the emulator. Nothing a user
// types or a file holds may crash the tool or escape it as an exception.
//
// Input: the bytes of one file up to the first 0 byte, then the arguments, each ended by a 0
// byte; an argument "FILE" stands for that file's path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/plan_options.h"
#include "settings.h"

namespace {

using namespace quillon::tool;

// A scanner of the 300-dpi class as the driver reports it, wide samples included.
ScannerOffer offer() {
    ScannerOffer caps;
    caps.modelId = 8;
    caps.contrast = {-42, -35, -28, -21, -14, -7, 0, 7, 14, 21, 28, 35, 42, 49};
    for (int v = -100; v <= 100; ++v) caps.brightness.push_back(v);
    for (int v = 1; v <= 240; ++v) caps.exposure.push_back(v);
    for (unsigned r = 75; r <= 2400; r += 75) caps.resolutions.push_back(static_cast<std::uint16_t>(r));
    for (std::uint8_t i = 0; i < 12; ++i) caps.halftones.push_back({i, 1});
    caps.nativeHorizontalResolution = 300;
    caps.modeBits = 0xFF, caps.optionBits = 0x0F, caps.featureBits = 0xFF, caps.halftoneBits = 0xFF;
    caps.toneBits = 0xFF, caps.toneTableInfo = 0x07;
    caps.maxWidth = 8500, caps.maxHeight = 13500, caps.alternateWidth = 8000, caps.alternateHeight = 10000;
    caps.defaults.mode = 1;
    caps.defaults.modeFlags = 1;
    caps.defaults.resolution = 300;
    caps.defaults.bitsPerSample = 8;
    caps.defaults.halftoneKind = 1;
    caps.defaults.windowWidth = 8500;
    caps.defaults.windowHeight = 13500;
    caps.defaults.toneFlags = 0x20;
    caps.wideDepths = {10, 12};
    return caps;
}

}  // namespace

// The writers stay out of this program: every format counts as there, by a plain name.
namespace quillon::host {
bool formatAvailable(FileFormat) { return true; }
const char* formatName(FileFormat) { return "format"; }
}  // namespace quillon::host

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScannerOffer caps = offer();
    static const std::string path = "/tmp/quillon-tool-fuzzer-" + std::to_string(getpid());
    std::size_t pos = 0;
    while (pos < size && data[pos] != 0) ++pos;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, pos, f);
        std::fclose(f);
    }
    std::vector<std::string> args = {"quillon-scan"};
    for (std::size_t start = pos + 1; start < size && args.size() < 40;) {
        std::size_t end = start;
        while (end < size && data[end] != 0) ++end;
        std::string arg(reinterpret_cast<const char*>(data + start), end - start);
        args.push_back(arg == "FILE" ? path : arg);
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    try {
        ToolOptions options;
        std::string error;
        if (!parseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error)) {
            if (error.empty()) __builtin_trap();  // a refusal names the option
            return 0;
        }
        const std::string text = emulatorSettings(options, 0);
        // Settings that write files are not the fuzzer's business; documents are read.
        if (text.find("trace") == std::string::npos) {
            talvex::Settings settings;
            std::string why;
            (void)settings.apply(text, why);
        }
        ScanPlan plan;
        if (makePlan(options, caps, plan, error)) {
            QuillonScanAttributeBlock block = caps.defaults;
            applyPlan(plan, block);
        } else if (error.empty()) {
            __builtin_trap();
        }
    } catch (...) {
        __builtin_trap();  // the tool's parsing throws nothing
    }
    return 0;
}
