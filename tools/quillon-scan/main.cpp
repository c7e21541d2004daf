// quillon-scan: scans a page through the QUILLON32 driver, on the emulated scanner, and
// writes it as PNG, TIFF or PNM.
#include <cstdio>
#include <string>

#include "driver_session.h"
#include "options.h"
#include "output_file.h"
#include "scan_plan.h"
#include "scanner_caps.h"
#include "status_names.h"
#include "talvex_emulator.h"

using namespace quillon::tool;

namespace {

// Returns the code it is given, so that main can report a failure and leave in one statement.
int failWith(int code, const std::string& message) {
    std::fprintf(stderr, "quillon-scan: %s\n", message.c_str());
    return code;
}

std::string describeImage(const ImageInfo& info) {
    // A depth of 1 is called bi-level whatever the channel count; a larger one gives text such as
    // 8-bit RGB for three channels and 8-bit grey for any other count.
    std::string kind = info.bitDepth == 1
                           ? "bi-level"
                           : std::to_string(info.bitDepth) + "-bit " + (info.channels == 3 ? "RGB" : "grey");
    return std::to_string(info.width) + " x " + std::to_string(info.height) + ", " + kind + ", " +
           std::to_string(info.dpi) + " dpi";
}

}  // namespace

int main(int argc, char** argv) {
    ToolOptions options;
    std::string error;
    // Help is looked at only after the whole command line has parsed, so --help next to an unknown
    // option ends with the usage error instead of the help text.
    if (!parseCommandLine(argc, argv, options, error)) return failWith(kExitUsage, error);
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        const char* emulatorHelp = talvexSettingsHelp();
        if (emulatorHelp != nullptr && *emulatorHelp != '\0')
            std::printf("\nEmulator settings, for --emulator:\n%s", emulatorHelp);
        return kExitSuccess;
    }

    std::string settings = emulatorSettings(options);
    // Comes before identifyScanner, so refused settings end the run with exit code 3 before the
    // scanner is asked to identify itself.
    if (talvexConfigure(settings.c_str()) != 0) {
        const char* why = talvexLastError();
        return failWith(kExitEmulator, std::string("the emulated scanner refused its settings: ") +
                                           (why != nullptr ? why : "no reason given"));
    }

    ScannerCaps caps;
    std::int32_t status = identifyScanner(caps);
    if (status != QUILLON_STATUS_SUCCESS)
        return failWith(kExitScanner, "the scanner could not be identified: " + describeStatus(status));
    // Filled in before the listings and the plan below, which all take caps; done later, they
    // would work without the 10- and 12-bit depths.
    if (emulatorTakesWideSamples(settings)) caps.wideDepths = {10, 12};
    if (options.listScanner) {
        std::printf("%s\n", identificationLine(caps).c_str());
        return kExitSuccess;
    }
    if (options.capabilities) {
        std::fputs(capabilityReport(caps).c_str(), stdout);
        return kExitSuccess;
    }

    ScanPlan plan;
    if (!makePlan(options, caps, plan, error)) return failWith(kExitUsage, error);

    ScanRequest request;
    // The request keeps the addresses of plan, caps and progress, locals of main that must stay
    // alive until runScan returns.
    request.plan = &plan;
    request.caps = &caps;
    request.format = chosenFormat(options);
    request.writerSettings.pngLevel = options.pngLevel;
    // The format is settled first because the default name takes its extension from it.
    request.path =
        options.outputFile.empty() ? defaultOutputName(formatExtension(request.format)) : options.outputFile;
    Progress progress(Progress::chooseStyle(options.progress, options.quiet, stderrIsTerminal()), stderr);
    request.progress = &progress;
    // A missing option and an explicit 0 both arrive here as 0.
    request.interruptAfterLines = options.interruptAfterLines.value_or(0);

    installInterruptHandler();
    ScanOutcome outcome = runScan(request);
    // Finished before the switch, since the progress display and the messages below share stderr.
    progress.finish();
    switch (outcome.kind) {
        case ScanOutcome::Kind::Done:
            if (!options.quiet)
                std::fprintf(stderr, "quillon-scan: wrote %s (%s, %s)\n", request.path.c_str(),
                             formatName(request.format), describeImage(outcome.info).c_str());
            return kExitSuccess;
        case ScanOutcome::Kind::Interrupted:
            return failWith(kExitInterrupted, outcome.message);
        case ScanOutcome::Kind::OutputFailed:
            return failWith(kExitOutput, outcome.message);
        case ScanOutcome::Kind::Refused:
            return failWith(kExitScanner, outcome.message);
        case ScanOutcome::Kind::DriverFailed:
            break;
    }
    return failWith(kExitScanner, outcome.message);
}
