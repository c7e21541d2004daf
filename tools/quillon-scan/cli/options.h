// The command line of quillon-scan, parsed into what the user asked for. Values are checked
// against the scanner's offer later (scan_plan.h), once it has been identified.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "plan/scan_plan.h"
#include "writers/image_writer.h"

namespace quillon::tool {

// The tool speaks the host layer's terms: its plan, offer, formats and writers.
using namespace quillon::host;

const char* modeName(ScanMode mode);

// A per-channel adjustment: one value for every channel, or one for each of R, G, B.
struct ChannelSetting {
    std::array<int, 3> values{};
    bool perChannel = false;
};

struct ToolOptions {
    std::string outputFile;  // empty: the default name, or standard output when it is no terminal
    std::optional<FileFormat> format;
    int pngLevel = kDefaultPngLevel;
    bool tiffPlanar = false;
    bool forceFormat = false;  // --format may contradict the name's extension
    std::optional<int> jpegQuality;
    std::optional<std::string> iccProfile;  // -i: a profile file embedded in the image

    std::optional<ScanMode> mode;
    std::optional<unsigned> resolution;
    std::optional<unsigned> depth;
    bool rawSamples = false;                         // 10- and 12-bit samples stored unscaled
    std::optional<double> left, top, width, height;  // millimetres
    std::optional<std::string> paper;
    std::optional<std::string> halftone;                           // pattern number or file
    std::optional<std::string> toneTable;                          // file
    std::optional<ChannelSetting> contrast, brightness, exposure;  // the value lists A, B, C
    std::optional<ChannelSetting> shadow, midpoint, highlight;     // tone levels 0-255

    // Several pages: the output name pattern (%d the page number; empty: out%d.<ext>). Any
    // --batch-* option, or several --document, means a batch.
    std::optional<std::string> batch;
    long batchStart = 1, batchIncrement = 1;  // the increment may be negative, never 0
    std::optional<long> batchCount;
    bool batchPrompt = false;
    bool batchPrint = false;  // each written file's name on standard output

    bool help = false;
    bool version = false;
    bool listScanner = false;                 // -L: the devices, the picked one identified, and stop
    std::string deviceName;                   // -d: the device to use ("" the first found)
    std::optional<std::string> deviceFormat;  // -f: each device in this format, and stop
    bool capabilities = false;                // -A: the options with their current and allowed values
    bool json = false;                        // -A as JSON
    bool dontScan = false;                    // -n: set up, check and stop
    bool selfTest = false;                    // -T: a small scan of each mode
    bool verbose = false;
    bool progress = false;  // progress also when stderr is not a terminal
    bool quiet = false;
    std::optional<unsigned long> interruptAfterLines;  // test aid: raise a signal after n lines
    std::vector<int> interruptSignals;                 // those signals in turn (none: SIGINT)

    // The emulated scanner. Each --document is the next page of a batch.
    std::vector<std::string> documents;
    std::optional<std::string> model, time, trace;
    std::optional<unsigned> documentDpi;
    std::vector<std::string> faults;
    std::vector<std::string> emulatorText;
};

// Parses argv[1..]; on failure returns false with a message naming the option.
bool parseCommandLine(int argc, const char* const* argv, ToolOptions& options, std::string& error);

// One device in the form of -f: %d its name, %v vendor, %m model, %t type, %i its index,
// %n a newline, %% a percent sign; false for any other % code.
bool formatDevice(const std::string& format, const DeviceEntry& device, std::size_t index, std::string& text);

// The settings text for the emulator: the friendly options first, the --emulator text last;
// `page` picks the document of a batch (the last one stays on the glass).
std::string emulatorSettings(const ToolOptions& options, std::size_t page = 0);

// The format the file gets: --format, else the output name's extension, else PNG (PNM on
// standard output). An extension the tool cannot write, or one that contradicts --format
// (without --force-format), is refused.
bool chooseFormat(const ToolOptions& options, const std::string& name, FileFormat& format,
                  std::string& error);
// A Netpbm name says which kind it holds: .pbm bi-level, .pgm grey, .ppm colour.
bool extensionFitsImage(const ToolOptions& options, const std::string& name, bool colour, bool bilevel,
                        std::string& error);

// The name of page `number` of a batch: the pattern with %d (or a printf width such as
// %03d) replaced; false for a pattern with no number or several.
bool batchName(const std::string& pattern, long number, std::string& name);

std::string helpText();
std::string versionText();

// Exit codes, documented in --help and docs/quillon-scan.md.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitUsage = 2,          // unknown option or a value the scanner does not offer
    kExitEmulator = 3,       // the emulator refused its settings
    kExitScanner = 4,        // the driver reported a failure
    kExitOutput = 5,         // the image file could not be written
    kExitInternal = 70,      // an unexpected failure inside the tool
    kExitInterrupted = 130,  // 128 + the signal: SIGINT; 143 SIGTERM, 129 SIGHUP
};

}  // namespace quillon::tool
