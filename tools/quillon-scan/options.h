// The command line of quillon-scan, parsed into what the user asked for. Values are checked
// against the scanner's offer later (scan_plan.h), once it has been identified.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "image_writer.h"

namespace quillon::tool {

enum class ScanMode { Color, Gray, Lineart, Halftone };

const char* modeName(ScanMode mode);

// A per-channel adjustment: one value for every channel, or one for each of R, G, B.
struct ChannelSetting {
    std::array<int, 3> values{};
    bool perChannel = false;
};

struct ToolOptions {
    std::string outputFile;  // empty: the default name
    std::optional<FileFormat> format;
    int pngLevel = kDefaultPngLevel;

    std::optional<ScanMode> mode;
    std::optional<unsigned> resolution;
    std::optional<unsigned> depth;
    bool rawSamples = false;                                       // 10- and 12-bit samples stored unscaled
    std::optional<double> left, top, width, height;                // millimetres
    std::optional<std::string> halftone;                           // pattern number or file
    std::optional<std::string> toneTable;                          // file
    std::optional<ChannelSetting> contrast, brightness, exposure;  // the value lists A, B, C
    std::optional<ChannelSetting> shadow, midpoint, highlight;     // tone levels 0-255

    bool help = false;
    bool listScanner = false;   // -L: identify and stop
    bool capabilities = false;  // -A: print the capability report and stop
    bool progress = false;      // progress also when stderr is not a terminal
    bool quiet = false;
    std::optional<unsigned long> interruptAfterLines;  // test aid: raise SIGINT after n lines

    // The emulated scanner.
    std::optional<std::string> model, document, time, trace;
    std::optional<unsigned> documentDpi;
    std::vector<std::string> faults;
    std::vector<std::string> emulatorText;
};

// Parses argv[1..]; on failure returns false with a message naming the option.
bool parseCommandLine(int argc, const char* const* argv, ToolOptions& options, std::string& error);

// The settings text for the emulator: the friendly options first, the --emulator text last.
std::string emulatorSettings(const ToolOptions& options);

// Whether the emulated scanner, as these settings make it, takes the extended settings
// through which 10- and 12-bit samples are asked for (inquiry byte 71 equal to 1, its
// default). The capability report does not carry that byte, so the tool reads its own
// settings text.
bool emulatorTakesWideSamples(const std::string& settings);

// The format the file gets: --format, else the output name's extension, else PNG.
FileFormat chosenFormat(const ToolOptions& options);

std::string helpText();

// Exit codes, documented in --help and docs/quillon-scan.md.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitUsage = 2,     // unknown option or a value the scanner does not offer
    kExitEmulator = 3,  // the emulator refused its settings
    kExitScanner = 4,   // the driver reported a failure
    kExitOutput = 5,    // the image file could not be written
    kExitInterrupted = 130,
};

}  // namespace quillon::tool
