/*
 * Drives the scanner through the driver's calls and carries the image from there to a file.
 * identifyScanner() fills the ScannerCaps that runScan() later needs for its default attributes
 * and geometry. runScan() starts the scan, then pulls blocks of lines, passes them through an
 * ImageAssembler to an ImageWriter, and commits the output last. A failure while lines are still
 * due aborts the scan before returning. Stop signals only set a flag, which runScan() polls
 * between driver calls.
 */
#include "driver_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "output_file.h"
#include "status_names.h"

namespace quillon::tool {

namespace {

// Holds the number of the signal that arrived, 0 for none. It is written inside a signal handler,
// which is why it is a volatile sig_atomic_t.
volatile std::sig_atomic_t interruptFlag = 0;

constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

volatile std::sig_atomic_t promptWaiting = 0;

extern "C" void onInterrupt(int signal) {
    interruptFlag = signal;
#if !defined(_WIN32)
    // The read of a prompt's line would be restarted: without its input it ends at once.
    if (promptWaiting != 0) close(STDIN_FILENO);
#endif
    // With the default actions back in place, a second stop signal ends the process even if a
    // driver call never returns to the polling loop.
    for (int s : kStopSignals) std::signal(s, SIG_DFL);
}

// Upper bound for one request, except that a single longer line is still fetched whole. Smaller
// blocks mean more frequent interrupt checks and progress updates.
constexpr std::size_t kBytesPerCall = 512 * 1024;

void abortScan() {
    QuillonBlockHeader header{};
    vScannerAbortScan(&header);
}

ScanOutcome driverFailure(const char* what, std::int32_t status) {
    ScanOutcome outcome;
    outcome.kind = ScanOutcome::Kind::DriverFailed;
    outcome.status = status;
    outcome.message = std::string(what) + ": " + describeStatus(status);
    return outcome;
}

}  // namespace

void installInterruptHandler() {
    for (int s : kStopSignals) std::signal(s, &onInterrupt);
}
bool interruptRequested() { return interruptFlag != 0; }

bool readPromptLine() {
    // Set before interruptFlag is tested, so there is no gap: a signal that came earlier is seen
    // by the test, and a later one finds promptWaiting set and, outside Windows, closes standard
    // input, which makes fgets fail.
    promptWaiting = 1;
    char line[256];
    bool got = interruptFlag == 0 && std::fgets(line, sizeof line, stdin) != nullptr;
    promptWaiting = 0;
    return got && interruptFlag == 0;
}
int interruptSignal() { return interruptFlag; }

std::int32_t identifyScanner(ScannerCaps& caps) {
    QuillonDeviceInfoBlock info{};
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return info.header.status;

    // The first call reports only how long the lists are. They are sized here, before the
    // capability call gets pointers into them, and must not be resized until it has returned.
    // Halftone entries take two values each.
    caps.listA.assign(info.listACount, 0);
    caps.listB.assign(info.listBCount, 0);
    caps.listC.assign(info.listCCount, 0);
    caps.resolutions.assign(info.resolutionListCount, 0);
    caps.halftoneList.assign(2u * info.halftoneListCount, 0);
    QuillonCapabilityBlock normal{};
    normal.listA = caps.listA.data();
    normal.listB = caps.listB.data();
    normal.listC = caps.listC.data();
    normal.resolutionList = caps.resolutions.data();
    normal.halftoneList = caps.halftoneList.data();
    vScannerCapability(&normal);
    if (normal.header.status != QUILLON_STATUS_SUCCESS) return normal.header.status;

    // A second query for the alternate area. Its list pointers stay null, since the lists were
    // collected by the first one.
    QuillonCapabilityBlock alternate{};
    alternate.optionBits = QUILLON_CAPABILITY_ALTERNATE_AREA;
    vScannerCapability(&alternate);
    if (alternate.header.status != QUILLON_STATUS_SUCCESS) return alternate.header.status;

    QuillonScanAttributeBlock defaults{};
    vDefaultAttribute(&defaults);
    if (defaults.header.status != QUILLON_STATUS_SUCCESS) return defaults.header.status;
    fillCaps(caps, info, normal, alternate, defaults);
    return QUILLON_STATUS_SUCCESS;
}

ScanOutcome runScan(const ScanRequest& request) {
    const ScanPlan& plan = *request.plan;
    // Works on a copy of the scanner's defaults, so fields that applyPlan() leaves alone keep
    // their default values and the caller's caps stay unchanged.
    QuillonScanAttributeBlock block = request.caps->defaults;
    applyPlan(plan, block);

    std::string shownPath = request.output == nullptr            ? std::string("no file")
                            : request.output->toStandardOutput() ? std::string("standard output")
                                                                 : request.output->path();
    vScannerStartScan(&block);
    if (block.header.status != QUILLON_STATUS_SUCCESS)
        return driverFailure("the scan did not start", block.header.status);

    ScanOutcome outcome;
    ImageAssembler assembler;
    assembler.streamPlanes(request.writer == nullptr && request.format == FileFormat::Tiff &&
                           request.writerSettings.planarTiff);
    // The line width and count come from the block after the start call, not from the plan: the
    // driver's figures decide the size of the image.
    if (!assembler.begin(plan, block.lineWidth, block.lineCount, expectedPixelsAcross(plan, *request.caps),
                         outcome.message)) {
        abortScan();
        outcome.kind = ScanOutcome::Kind::Refused;
        return outcome;
    }
    outcome.info = assembler.info();
    Resolution real = trueResolution(plan, *request.caps, outcome.info.width, outcome.info.height);
    outcome.info.dpiX = real.across;
    outcome.info.dpiY = real.down;

    // `owned` keeps a writer made here alive until the function returns. A writer from the request
    // stays the caller's, so it is neither finished nor committed below.
    std::unique_ptr<ImageWriter> owned;
    ImageWriter* writer = request.writer;
    if (writer == nullptr) {
        owned = makeWriter(request.format, request.writerSettings);
        writer = owned.get();
    }
    auto outputFailure = [&](const std::string& why) {
        abortScan();
        outcome.kind = ScanOutcome::Kind::OutputFailed;
        outcome.message = "cannot write " + shownPath + ": " + why;
        return outcome;
    };
    if (!writer->open(request.output != nullptr ? request.output->stream() : nullptr, outcome.info))
        return outputFailure(writer->error());

    std::size_t lineBytes = assembler.driverLineBytes();
    std::uint16_t lineCount = block.lineCount;
    // With 5100 bytes per line, 524288 / 5100 gives 102 lines per call. The clamp keeps at least
    // one line for very long lines and no more than the image has; its upper bound is at least 1
    // because begin() refused a height of 0.
    std::size_t linesPerCall =
        std::clamp<std::size_t>(kBytesPerCall / std::max<std::size_t>(lineBytes, 1), 1, lineCount);
    std::vector<std::uint8_t> buffer(linesPerCall * lineBytes);
    std::uint64_t total = static_cast<std::uint64_t>(lineCount) * assembler.passes();
    std::uint64_t done = 0;

    for (int pass = 0; pass < assembler.passes(); ++pass) {
        // Later passes have the first pass's geometry; the driver starts them itself.
        std::uint32_t remaining = lineCount;
        while (remaining > 0) {
            if (interruptRequested()) {
                abortScan();
                outcome.kind = ScanOutcome::Kind::Interrupted;
                outcome.signal = interruptSignal();
                outcome.message = "interrupted: the scan was aborted and no file was written";
                return outcome;
            }
            QuillonImageRequestBlock get{};
            get.linesRequested = static_cast<std::int32_t>(std::min<std::size_t>(linesPerCall, remaining));
            std::uint8_t* inPlace =
                assembler.linesInPlace(pass, static_cast<std::uint32_t>(get.linesRequested));
            get.outputBuffer = inPlace != nullptr ? inPlace : buffer.data();
            vScannerGetImage(&get);
            if (get.header.status != QUILLON_STATUS_LINES_DELIVERED) {
                ScanOutcome failed = driverFailure("the scan failed", get.header.status);
                abortScan();
                return failed;
            }
            std::uint32_t delivered = static_cast<std::uint32_t>(get.linesDelivered);
            // With 300 lines remaining and 102 requested, a delivery of 102 must report 198 left.
            // Fewer lines than requested are accepted and the loop asks again, but zero would make
            // it spin forever. A negative count turns into a huge unsigned value and is rejected
            // too. The subtraction cannot wrap, as delivered has already been checked against the
            // request.
            if (delivered == 0 || delivered > static_cast<std::uint32_t>(get.linesRequested) ||
                static_cast<std::uint32_t>(get.linesLeft) != remaining - delivered) {
                abortScan();
                outcome.kind = ScanOutcome::Kind::DriverFailed;
                outcome.status = get.header.status;
                outcome.message = "the driver delivered " + std::to_string(get.linesDelivered) +
                                  " lines with " + std::to_string(get.linesLeft) + " left, where " +
                                  std::to_string(remaining) + " were due";
                return outcome;
            }
            if (inPlace != nullptr) {
                if (!assembler.addLinesInPlace(pass, delivered)) return outputFailure(writer->error());
            } else {
                for (std::uint32_t i = 0; i < delivered; ++i)
                    if (!assembler.addLine(pass, buffer.data() + i * lineBytes, *writer))
                        return outputFailure(writer->error());
            }
            remaining -= delivered;
            std::uint64_t before = done;
            done += delivered;
            if (request.progress != nullptr)
                request.progress->update(done, total, pass + 1, assembler.passes());
            // True for just one block, the one that crosses the threshold, since `done` only
            // grows. With a threshold of 150 and blocks of 102 lines, the signal is raised after
            // the second block, at 204.
            if (request.interruptAfterLines != 0 && before < request.interruptAfterLines &&
                done >= request.interruptAfterLines)
                std::raise(request.interruptSignal != 0 ? request.interruptSignal : SIGINT);
        }
    }
    if (request.writer == nullptr && !writer->finish()) return outputFailure(writer->error());
    // Checked again after the last line, because a signal during the final block is not seen by
    // the loop. Returning here skips the commit, so the output does not appear under its name.
    if (interruptRequested()) {
        outcome.kind = ScanOutcome::Kind::Interrupted;
        outcome.signal = interruptSignal();
        outcome.message = "interrupted: no file was written";
        return outcome;
    }
    std::string error;
    if (request.writer == nullptr && request.output != nullptr && !request.output->commit(error)) {
        outcome.kind = ScanOutcome::Kind::OutputFailed;
        outcome.message = error;
        return outcome;
    }
    outcome.kind = ScanOutcome::Kind::Done;
    return outcome;
}

}  // namespace quillon::tool
