// quillon-scan: scans a page through the QUILLON32 driver, on the emulated scanner, and
// writes it as PNG, TIFF, PNM, JPEG or PDF.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/icc_profile.h"
#include "cli/interrupts.h"
#include "cli/number_file.h"
#include "cli/option_report.h"
#include "cli/options.h"
#include "cli/plan_options.h"
#include "cli/scanner_report.h"
#include "devices/emulated_device.h"
#include "output/output_file.h"
#include "platform/file_names.h"
#include "scan/scan_session.h"
#include "status/status_names.h"

using namespace quillon::tool;
using namespace quillon::host;

namespace {

int failWith(int code, const std::string& message) {
    std::fprintf(stderr, "quillon-scan: %s\n", message.c_str());
    return code;
}

std::string describeKind(const ImageInfo& info) {
    return info.bitDepth == 1
               ? "bi-level"
               : std::to_string(info.bitDepth) + "-bit " + (info.channels == 3 ? "RGB" : "grey");
}

// What the file holds, and what was scanned where the format keeps less of it.
std::string describeImage(const ImageInfo& scanned, FileFormat format, unsigned asked) {
    ImageInfo info = storedImage(format, scanned);
    std::string kind = describeKind(info);
    if (info.bitDepth != scanned.bitDepth) kind += " (scanned " + describeKind(scanned) + ")";
    std::string dpi = std::to_string(info.dpiX);
    if (info.dpiY != info.dpiX) dpi += " x " + std::to_string(info.dpiY);
    dpi += " dpi";
    if (info.dpiX != asked || info.dpiY != asked) dpi += " (asked " + std::to_string(asked) + ")";
    return std::to_string(info.width) + " x " + std::to_string(info.height) + ", " + kind + ", " + dpi;
}

// Information goes to standard output; a full disk there is a failed write, not success.
int printed(const std::string& text) {
    bool ok = writeAll(stdout, text.data(), text.size()) && std::fflush(stdout) == 0;
    if (!ok)
        return failWith(kExitOutput, std::string("cannot write standard output: ") + std::strerror(errno));
    return kExitSuccess;
}

int interruptedExit(int signal) { return 128 + (signal != 0 ? signal : 2); }

// The checks that need no scanner: they come before it is touched (and, under real time,
// before its warm-up).
bool checkBeforeScanner(const ToolOptions& options, IccProfile& profile, std::string& error, int& code) {
    code = kExitUsage;
    if (options.iccProfile && !readIccProfile(*options.iccProfile, profile, error)) {
        error = "-i: " + error;
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        int shadow = options.shadow ? options.shadow->values[c] : 0;
        int highlight = options.highlight ? options.highlight->values[c] : 255;
        if ((options.shadow || options.highlight) && shadow >= highlight) {
            error = "--shadow " + std::to_string(shadow) + " must be below --highlight " +
                    std::to_string(highlight) + (options.highlight ? "" : " (its default)") +
                    ": the scanner refuses a shadow level that is not";
            return false;
        }
    }
    std::vector<long> numbers;
    std::string fileError;
    if (options.halftone && options.halftone->find_first_not_of("0123456789") != std::string::npos &&
        !readNumberFile(*options.halftone, numbers, fileError)) {
        error = "--halftone: " + fileError;
        return false;
    }
    if (options.toneTable && !readNumberFile(*options.toneTable, numbers, fileError)) {
        error = "--tone-table: " + fileError;
        return false;
    }
    if (options.outputFile.size() > 0 && options.batch && options.format != FileFormat::Pdf &&
        filePath(options.outputFile).extension() != ".pdf") {
        error = std::string(options.documents.size() > 1 ? "several --document are a batch: " : "") +
                "-o goes with a batch only for a PDF of all pages; --batch=PATTERN names the files";
        return false;
    }
    // A document the emulator cannot read is its settings' fault (exit 3), said plainly.
    code = kExitEmulator;
    for (const std::string& document : options.documents) {
        if (document == "chart") continue;
        std::error_code failure;
        if (std::filesystem::is_directory(filePath(document), failure)) {
            error = "the emulated scanner refused its settings: setting 'document': '" + document +
                    "' is a folder, not a PNG or PNM file";
            return false;
        }
    }
    return true;
}

// The emulated scanner's settings; a transport that takes none is given none (-v has said so).
bool configureEmulator(EmulatorControls* emulator, const std::string& settings, std::string& error) {
    if (emulator == nullptr || !emulator->canConfigure()) return true;
    std::string why;
    if (emulator->configure(settings, why)) return true;
    error = "the emulated scanner refused its settings: " + why;
    return false;
}

// The scanner's offer, with what only the transport knows of it.
std::int32_t identifyScanner(EmulatorControls* emulator, ScannerOffer& caps) {
    std::int32_t status = readScannerOffer(caps);
    if (status != QUILLON_STATUS_SUCCESS) return status;
    if (emulator != nullptr) {
        caps.modelCode = static_cast<std::uint16_t>(emulator->modelCode());
        if (emulator->takesWideSamples()) caps.wideDepths = {10, 12};
    }
    return status;
}

struct Page {
    long number = 0;
    std::string name;
};

class Run {
public:
    explicit Run(const ToolOptions& options) : options_(options) {}
    int go();

private:
    int scanPages();
    WriterSettings writerSettings() const;
    bool fitsMemory(std::string& error) const;
    int selfTest();
    bool nameOf(long number, std::string& name, std::string& error) const;
    bool traceIsAnOutput(std::string& error) const;
    bool traceFailed(std::string& error) const;
    long pageCount() const;
    bool namePages(std::string& error, int& code);

    std::vector<Page> pages_;  // every page's number and file, known before the first scan
    IccProfile profile_;       // -i's, read before the scanner is touched
    const ToolOptions& options_;
    std::unique_ptr<Device> device_;
    EmulatorControls* emulator_ = nullptr;
    ScannerOffer caps_;
    ScanPlan plan_;
    std::string settings_;
    std::string firstTarget_;  // the first page's file (a PDF batch's only one)
    OutputFile first_;
};

bool Run::nameOf(long number, std::string& name, std::string& error) const {
    if (!options_.batch) {
        if (!options_.outputFile.empty()) {
            name = options_.outputFile;
            return true;
        }
        if (!stdoutIsTerminal()) {
            name = "-";
            return true;
        }
        FileFormat format = options_.format.value_or(FileFormat::Png);
        return defaultOutputName(formatExtension(format), name, error);
    }
    std::string pattern = *options_.batch;
    // A batch given -o and no pattern is one PDF of all pages (checkBeforeScanner saw to it).
    if (pattern.empty() && !options_.outputFile.empty()) {
        name = options_.outputFile;
        return true;
    }
    if (pattern.empty())
        pattern = std::string("out%d") + formatExtension(options_.format.value_or(FileFormat::Png));
    if (!batchName(pattern, number, name)) {
        error = "--batch " + pattern + ": the pattern needs one %d";
        return false;
    }
    return true;
}

// The trace must not be one of the image files: the image would replace it, or it the image.
bool Run::traceIsAnOutput(std::string& error) const {
    if (!options_.trace || *options_.trace == "-" || options_.listScanner || options_.capabilities)
        return false;
    std::vector<std::string> outputs;
    if (!options_.outputFile.empty()) outputs.push_back(options_.outputFile);
    for (long i = 0; i < pageCount() && (options_.batch || outputs.empty()); ++i) {
        std::string name, ignored;
        if (nameOf(options_.batchStart + i * options_.batchIncrement, name, ignored)) outputs.push_back(name);
    }
    for (const std::string& output : outputs)
        if (sameFile(*options_.trace, output)) {
            error = "--trace " + *options_.trace + " is an image file of this run too (" + output +
                    "): give the trace a name of its own";
            return true;
        }
    return false;
}

// A write of the trace that failed: an error like the image's own.
bool Run::traceFailed(std::string& error) const {
    if (!options_.trace || emulator_ == nullptr) return false;
    std::string why = emulator_->traceError();
    if (why.empty()) return false;
    error = "cannot write the trace " +
            (*options_.trace == "-" ? std::string("to standard error") : *options_.trace) + ": " + why;
    return true;
}

// A batch is --batch-count pages, else one per --document (at least one); otherwise one.
long Run::pageCount() const {
    if (!options_.batch) return 1;
    return options_.batchCount.value_or(
        static_cast<long>(std::max<std::size_t>(1, options_.documents.size())));
}

bool Run::namePages(std::string& error, int& code) {
    for (long i = 0; i < pageCount(); ++i) {
        long number = options_.batchStart + i * options_.batchIncrement;
        if (number < 0) {
            code = kExitUsage;
            error = "--batch-increment " + std::to_string(options_.batchIncrement) + " from --batch-start " +
                    std::to_string(options_.batchStart) + " numbers page " + std::to_string(i + 1) + " " +
                    std::to_string(number) + ": page numbers stay at 0 or above";
            return false;
        }
        Page page{number, ""};
        code = kExitOutput;
        if (!nameOf(number, page.name, error)) return false;
        pages_.push_back(page);
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        FileFormat format;
        code = kExitUsage;
        if (!chooseFormat(options_, pages_[i].name, format, error)) return false;
        if (options_.iccProfile && format == FileFormat::Pnm) {
            error = "-i: " + pages_[i].name + " is PNM, which carries no colour profile";
            return false;
        }
        // A batch into PDF is one file: -o, or the first page's name.
        bool onePdf = options_.batch && format == FileFormat::Pdf;
        std::string target = onePdf && !options_.outputFile.empty() ? options_.outputFile : pages_[i].name;
        OutputFile probe;
        code = kExitOutput;
        if (!probe.open(target, false, error, true)) return false;
        if (i == 0) firstTarget_ = target;
        if (onePdf) break;
    }
    return true;
}

int Run::go() {
    std::string error;
    int code = kExitUsage;
    if (!checkBeforeScanner(options_, profile_, error, code)) return failWith(code, error);
    if (traceIsAnOutput(error)) return failWith(kExitUsage, error);

    if (options_.deviceFormat) {
        std::vector<DeviceEntry> found = standardDevices().devices();
        std::string text, line;
        for (std::size_t i = 0; i < found.size(); ++i) {
            formatDevice(*options_.deviceFormat, found[i], i, line);
            text += line;
        }
        return printed(text);
    }

    // Every page's file is tried before the scanner is started: a folder that takes no file is
    // found out before a warm-up spent for nothing, and no batch stops after its first pages
    // for a name it could have refused at once. The first is opened for the scan only once
    // the interruption handler stands, so that no signal leaves a temporary file behind.
    if (!options_.listScanner && !options_.capabilities && !options_.selfTest && !namePages(error, code))
        return failWith(code, error);

    DeviceList devices = standardDevices();
    if (options_.listScanner)
        for (const DeviceEntry& d : devices.devices())
            std::printf("device `%s' is a %s %s %s\n", d.name.c_str(), d.vendor.c_str(), d.model.c_str(),
                        d.type.c_str());
    device_ = devices.open(options_.deviceName, error);
    if (device_ == nullptr) return failWith(kExitScanner, error);
    // A real scanner taken without -d is named, so that the person knows which one it was.
    if (options_.deviceName.empty() && device_->emulator() == nullptr && !options_.quiet)
        std::fprintf(stderr, "quillon-scan: using %s (%s %s); -d picks another\n",
                     device_->entry().name.c_str(), device_->entry().vendor.c_str(),
                     device_->entry().model.c_str());
    emulator_ = device_->emulator();
    if (options_.verbose && emulator_ != nullptr)
        for (const std::string& name : emulator_->missing())
            std::fprintf(stderr, "quillon-scan: the transport has no %s: what needs it is off\n",
                         name.c_str());

    settings_ = emulatorSettings(options_);
    if (options_.verbose) std::fprintf(stderr, "quillon-scan: emulator settings: %s\n", settings_.c_str());
    if (!configureEmulator(emulator_, settings_, error)) return failWith(kExitEmulator, error);

    std::int32_t status = identifyScanner(emulator_, caps_);
    if (status != QUILLON_STATUS_SUCCESS)
        return failWith(kExitScanner, "the scanner could not be identified: " + describeStatus(status));
    if (traceFailed(error)) return failWith(kExitOutput, error);
    if (options_.verbose) std::fprintf(stderr, "quillon-scan: %s\n", identificationLine(caps_).c_str());
    if (options_.listScanner) return printed(identificationLine(caps_) + "\n");

    bool planned = makePlan(options_, caps_, plan_, error);
    if (options_.capabilities) {
        if (!planned) return failWith(kExitUsage, error);
        return printed(options_.json ? optionReportJson(caps_, plan_, options_)
                                     : capabilityReport(caps_) + optionReport(caps_, plan_, options_));
    }
    if (!planned) return failWith(kExitUsage, error);
    for (const std::string& notice : plan_.notices)
        if (!options_.quiet) std::fprintf(stderr, "quillon-scan: %s\n", notice.c_str());
    if (options_.selfTest) return selfTest();
    for (const Page& page : pages_)
        if (!extensionFitsImage(options_, page.name, plan_.colour(), plan_.bilevel(), error))
            return failWith(kExitUsage, error);
    if (options_.iccProfile && profile_.channels != (plan_.colour() ? 3u : 1u))
        return failWith(kExitUsage, "-i " + *options_.iccProfile + ": " +
                                        (profile_.channels == 3 ? "an RGB" : "a GRAY") + " profile for a " +
                                        (plan_.colour() ? "colour" : "grey") + " scan; it takes " +
                                        (plan_.colour() ? "RGB" : "GRAY"));
    if (options_.dontScan) {
        if (!fitsMemory(error)) return failWith(kExitScanner, error);
        if (!options_.quiet)
            std::fprintf(stderr, "quillon-scan: the settings are accepted; no scan (--dont-scan)\n");
        return kExitSuccess;
    }
    return scanPages();
}

WriterSettings Run::writerSettings() const {
    WriterSettings settings;
    if (options_.jpegQuality) settings.jpegQuality = *options_.jpegQuality;
    settings.pngLevel = options_.pngLevel;
    settings.planarTiff = options_.tiffPlanar;
    settings.iccProfile = profile_.bytes;
    return settings;
}

bool Run::fitsMemory(std::string& error) const {
    ScanRequest request;
    request.plan = &plan_;
    request.offer = &caps_;
    request.writerSettings = writerSettings();
    return chooseFormat(options_, pages_.front().name, request.format, error) &&
           scanFitsMemory(request, error);
}

int Run::scanPages() {
    long pages = static_cast<long>(pages_.size());
    std::string error;
    FileFormat format;
    const std::string& firstName = pages_.front().name;
    if (!chooseFormat(options_, firstName, format, error)) return failWith(kExitUsage, error);
    WriterSettings writerSettings = this->writerSettings();

    // A batch into PDF is one file of all its pages.
    bool onePdf = options_.batch && format == FileFormat::Pdf;
    std::unique_ptr<ImageWriter> sharedWriter;
    std::string sharedName = options_.outputFile.empty() ? firstName : options_.outputFile;
    if (onePdf) sharedWriter = makeWriter(format, writerSettings);

    installInterruptHandler();
    if (!first_.open(firstTarget_, makeWriter(format)->needsSeek(), error))
        return failWith(kExitOutput, error);
    long written = 0;
    for (long i = 0; i < pages; ++i) {
        long number = pages_[static_cast<std::size_t>(i)].number;
        if (options_.batchPrompt) {
            std::fprintf(stderr,
                         "Place page %ld on the glass and press Enter (end of input ends the batch)\n",
                         number);
            if (!readPromptLine()) break;
        }
        if (i > 0) {
            // The next page on the glass: the device stays attached and warm.
            if (options_.documents.size() > 1 &&
                !configureEmulator(
                    emulator_,
                    "document=" + options_.documents[std::min<std::size_t>(static_cast<std::size_t>(i),
                                                                           options_.documents.size() - 1)],
                    error))
                return failWith(kExitEmulator, error);
            std::int32_t status = identifyScanner(emulator_, caps_);
            if (status != QUILLON_STATUS_SUCCESS)
                return failWith(kExitScanner,
                                "the scanner could not be identified: " + describeStatus(status));
            if (!makePlan(options_, caps_, plan_, error)) return failWith(kExitUsage, error);
        }
        std::string name = sharedName;
        OutputFile later;
        OutputFile* output = onePdf || i == 0 ? &first_ : &later;
        if (!onePdf && i > 0) {
            name = pages_[static_cast<std::size_t>(i)].name;
            if (!chooseFormat(options_, name, format, error)) return failWith(kExitUsage, error);
            if (!extensionFitsImage(options_, name, plan_.colour(), plan_.bilevel(), error))
                return failWith(kExitUsage, error);
            if (!later.open(name, makeWriter(format)->needsSeek(), error))
                return failWith(kExitOutput, error);
        } else if (!onePdf) {
            name = firstName;
        }

        ScanRequest request;
        request.plan = &plan_;
        request.offer = &caps_;
        request.format = format;
        request.writerSettings = writerSettings;
        request.stream = output->stream();
        request.shownName = output->toStandardOutput() ? std::string("standard output") : output->path();
        request.writer = onePdf ? sharedWriter.get() : nullptr;
        Progress progress(Progress::chooseStyle(options_.progress, options_.quiet, stderrIsTerminal()),
                          stderr);
        InterruptWatch watch(&progress, options_.interruptAfterLines.value_or(0), options_.interruptSignals);
        request.observer = &watch;

        ScanOutcome outcome = runScan(request);
        progress.finish();
        if (outcome.kind == ScanOutcome::Kind::Done && !onePdf && !output->commit(error)) {
            outcome.kind = ScanOutcome::Kind::OutputFailed;
            outcome.message = error;
        }
        switch (outcome.kind) {
            case ScanOutcome::Kind::Done:
                break;
            case ScanOutcome::Kind::Interrupted:
                return failWith(interruptedExit(interruptSignal()), outcome.message);
            case ScanOutcome::Kind::OutputFailed:
                return failWith(kExitOutput, outcome.message);
            case ScanOutcome::Kind::Refused:
            case ScanOutcome::Kind::DriverFailed:
                return failWith(kExitScanner, outcome.message);
        }
        ++written;
        if (!options_.quiet) {
            std::string shown = name == "-" ? "standard output" : name;
            if (onePdf) shown += " page " + std::to_string(written);
            std::fprintf(stderr, "quillon-scan: wrote %s (%s, %s)\n", shown.c_str(), formatName(format),
                         describeImage(outcome.info, format, plan_.resolution).c_str());
        }
        if (options_.batchPrint && !onePdf && printed(name + "\n") != kExitSuccess) return kExitOutput;
    }
    // An interrupted PDF batch leaves no file, as an interrupted scan does.
    if (interruptRequested()) return failWith(interruptedExit(interruptSignal()), "interrupted");
    if (onePdf) {
        if (written == 0) return failWith(kExitOutput, "no page was scanned, so no PDF was written");
        if (!sharedWriter->finish())
            return failWith(kExitOutput, "cannot write " + sharedName + ": " + sharedWriter->error());
        if (!first_.commit(error)) return failWith(kExitOutput, error);
        if (options_.batchPrint) return printed(sharedName + "\n");
    }
    if (traceFailed(error)) return failWith(kExitOutput, error);
    return kExitSuccess;
}

int Run::selfTest() {
    // One small scan of each mode the scanner has, into no file.
    struct Trial {
        ScanMode mode;
        const char* name;
    };
    std::vector<Trial> trials = {{ScanMode::Gray, "Gray"}, {ScanMode::Lineart, "Lineart"}};
    if (caps_.colour()) trials.insert(trials.begin(), {ScanMode::Color, "Color"});
    if (caps_.builtInHalftones()) trials.push_back({ScanMode::Halftone, "Halftone"});
    int failures = 0;
    installInterruptHandler();
    for (const Trial& trial : trials) {
        ToolOptions options = options_;
        options.mode = trial.mode;
        options.depth.reset();
        options.halftone.reset();
        options.toneTable.reset();
        options.resolution = caps_.baseResolution() / 2;
        options.width = options.height = 25.4;
        ScanPlan plan;
        std::string error;
        ScanOutcome outcome;
        if (makePlan(options, caps_, plan, error)) {
            ScanRequest request;
            request.plan = &plan;
            request.offer = &caps_;
            request.shownName = "no file";
            std::unique_ptr<ImageWriter> sink = makeDiscardingWriter();
            request.writer = sink.get();
            InterruptWatch watch(nullptr, 0, {});
            request.observer = &watch;
            outcome = runScan(request);
        } else {
            outcome.kind = ScanOutcome::Kind::Refused;
            outcome.message = error;
        }
        if (interruptRequested()) return failWith(interruptedExit(interruptSignal()), "interrupted");
        bool ok = outcome.kind == ScanOutcome::Kind::Done;
        if (!ok) ++failures;
        std::string line = std::string("self-test ") + trial.name + ": " +
                           (ok ? "ok, " + describeImage(outcome.info, FileFormat::Pnm, plan.resolution)
                               : "FAILED: " + outcome.message) +
                           "\n";
        if (printed(line) != kExitSuccess) return kExitOutput;
    }
    return failures == 0 ? kExitSuccess : kExitScanner;
}

int run(int argc, const char* const* argv) {
    ToolOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) return failWith(kExitUsage, error);
    if (options.help) {
        std::string text = helpText();
        std::string emulatorHelp = EmulatorControls().settingsHelp();
        if (!emulatorHelp.empty()) text += "\nEmulator settings, for --emulator:\n" + emulatorHelp;
        return printed(text);
    }
    if (options.version) return printed(versionText());
    return Run(options).go();
}

}  // namespace

// Names and values are UTF-8 inside: on Windows they come from the wide command line, whose
// names the ANSI one would turn into others of its code page.
#if defined(_WIN32)
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(narrow(wideArgv[i]));
    useUtf8Console();
#else
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
#endif
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    // Nothing that fails inside the tool may end it as an abort: one line and exit 70.
    try {
        return run(argc, pointers.data());
    } catch (const std::bad_alloc&) {
        return failWith(kExitInternal, "internal error: out of memory");
    } catch (const std::exception& e) {
        return failWith(kExitInternal, std::string("internal error: ") + e.what());
    } catch (...) {
        return failWith(kExitInternal, "internal error: an unknown exception");
    }
}
