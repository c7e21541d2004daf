// The tool's side of the driver: the six exports, called as any imaging application would.
#pragma once

#include <cstdint>
#include <string>

#include "image_assembly.h"
#include "image_writer.h"
#include "output_file.h"
#include "progress.h"
#include "scan_plan.h"
#include "scanner_caps.h"

namespace quillon::tool {

// Attaches and identifies the scanner and gathers what it offers. On failure returns the
// driver's status (never 1).
std::int32_t identifyScanner(ScannerCaps& caps);

struct ScanOutcome {
    enum class Kind { Done, DriverFailed, OutputFailed, Interrupted, Refused } kind = Kind::Done;
    std::int32_t status = QUILLON_STATUS_SUCCESS;  // the failing status for DriverFailed
    std::string message;
    ImageInfo info;
    int signal = 0;  // Interrupted: the signal that asked for it
};

struct ScanRequest {
    const ScanPlan* plan = nullptr;
    const ScannerCaps* caps = nullptr;
    FileFormat format = FileFormat::Png;
    WriterSettings writerSettings;
    OutputFile* output = nullptr;   // opened; committed here on success
    ImageWriter* writer = nullptr;  // one the caller finishes itself (a PDF of several pages, a
                                    // self-test's discarding one); none: a new one for `format`
    Progress* progress = nullptr;
    std::uint64_t interruptAfterLines = 0;  // 0: never
    int interruptSignal = 0;                // the signal raised then
};

// Runs the scan and writes the file; the file exists under its name only after success.
ScanOutcome runScan(const ScanRequest& request);

// Ctrl-C, SIGTERM and SIGHUP: the first asks the scan to stop cleanly, a second one ends the
// process.
void installInterruptHandler();
bool interruptRequested();
int interruptSignal();  // the signal that asked, 0 for none

// One line of standard input for a prompt; false at its end or once a stop signal came, which
// also ends a wait for the line (a restarted read would hold Ctrl-C up until Enter).
bool readPromptLine();

}  // namespace quillon::tool
