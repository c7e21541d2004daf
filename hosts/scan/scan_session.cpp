/*
 * Drives one scan from start to a finished image: each pull's rows are written out before the next
 * read, and the observer hears of progress after each batch. Failures become a ScanOutcome, and
 * the local PullScan ends a running driver scan on every early return through its destructor.
 */
#include "scan/scan_session.h"

#include <memory>

#include "scan/pull_scan.h"

namespace quillon::host {

namespace {

// Colour straight into a planar TIFF, each line as it comes, holds no channel in memory.
bool streamsPlanes(const ScanRequest& request) {
    // A writer the caller brings rules this out, whatever its settings say.
    return request.writer == nullptr && request.format == FileFormat::Tiff &&
           request.writerSettings.planarTiff;
}

// A scan with no pixels or no memory is Refused; other failures, wrong line counts among them, are
// reported as DriverFailed. The image info is not carried over.
ScanOutcome outcomeOf(const PullResult& failed) {
    ScanOutcome outcome;
    const bool refused =
        failed.kind == PullResult::Kind::NoPixels || failed.kind == PullResult::Kind::NoMemory;
    outcome.kind = refused ? ScanOutcome::Kind::Refused : ScanOutcome::Kind::DriverFailed;
    outcome.status = failed.status;
    outcome.message = failed.message;
    return outcome;
}

}  // namespace

// Uses the same streamsPlanes answer as runScan, so the check covers the memory layout the scan
// will use.
bool scanFitsMemory(const ScanRequest& request, std::string& error) {
    return PullScan::fitsMemory(*request.plan, *request.offer, streamsPlanes(request), error);
}

ScanOutcome runScan(const ScanRequest& request) {
    ScanObserver quiet;
    ScanObserver& observer = request.observer != nullptr ? *request.observer : quiet;
    PullScan scan;
    scan.streamPlanes(streamsPlanes(request));
    PullResult started = scan.start(*request.plan, *request.offer);
    if (!started.ok()) return outcomeOf(started);

    ScanOutcome outcome;
    outcome.info = scan.info();
    std::unique_ptr<ImageWriter> owned;
    ImageWriter* writer = request.writer;
    if (writer == nullptr) {
        owned = makeWriter(request.format, request.writerSettings);
        writer = owned.get();
    }
    auto outputFailure = [&](const std::string& why) {
        scan.abort();
        outcome.kind = ScanOutcome::Kind::OutputFailed;
        outcome.message = "cannot write " + request.shownName + ": " + why;
        return outcome;
    };
    if (!writer->open(request.stream, outcome.info)) return outputFailure(writer->error());

    while (!scan.finished()) {
        if (observer.stopRequested()) {
            scan.abort();
            outcome.kind = ScanOutcome::Kind::Interrupted;
            outcome.message = "interrupted: the scan was aborted and no file was written";
            return outcome;
        }
        // Read before the pull, which moves pass() on when it takes a pass's last line; that batch
        // would otherwise be reported under the next pass.
        const int pass = scan.pass();
        const std::uint64_t before = scan.linesRead();
        PullResult read = scan.pull();
        if (!read.ok()) return outcomeOf(read);
        // Rows are made in the writer's own memory where it offers it (see rowSlot).
        while (scan.rowsReady() > 0)
            if (!writer->writeRow(scan.takeRow(writer->rowSlot()))) return outputFailure(writer->error());
        observer.linesDone(before, scan.linesRead(), scan.totalLines(), pass + 1, scan.passes());
    }
    if (request.writer == nullptr && !writer->finish()) return outputFailure(writer->error());
    // A stop that comes after the last read still counts, even though the writer may already have
    // finished.
    if (observer.stopRequested()) {
        outcome.kind = ScanOutcome::Kind::Interrupted;
        outcome.message = "interrupted: no file was written";
        return outcome;
    }
    outcome.kind = ScanOutcome::Kind::Done;
    return outcome;
}

}  // namespace quillon::host
