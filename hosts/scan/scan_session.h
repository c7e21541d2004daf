// A scan into an image file: the pulled scan's rows into the writer, with a host's progress
// and stop request, and an abort on any failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"
#include "writers/image_writer.h"

namespace quillon::host {

// What a host hears while the lines come, and how it asks the scan to stop.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // `done` of `total` lines over all passes; `pass` counts from 1.
    virtual void linesDone(std::uint64_t before, std::uint64_t done, std::uint64_t total, int pass,
                           int passes) {
        (void)before, (void)done, (void)total, (void)pass, (void)passes;
    }
    // Asked before each read and once the file is complete: true ends the scan.
    virtual bool stopRequested() { return false; }
};

struct ScanOutcome {
    enum class Kind { Done, DriverFailed, OutputFailed, Interrupted, Refused } kind = Kind::Done;
    std::int32_t status = QUILLON_STATUS_SUCCESS;  // the failing status for DriverFailed
    std::string message;
    ImageInfo info;
};

struct ScanRequest {
    const ScanPlan* plan = nullptr;
    const ScannerOffer* offer = nullptr;
    FileFormat format = FileFormat::Png;
    WriterSettings writerSettings;
    std::FILE* stream = nullptr;    // what a new writer writes into; the caller's to close
    std::string shownName;          // the file as messages name it
    ImageWriter* writer = nullptr;  // one the caller finishes itself (a PDF of several pages, a
                                    // self-test's discarding one); none: a new one for `format`
    ScanObserver* observer = nullptr;
};

// Runs the scan into the writer; a writer made here is finished too. The caller keeps or
// discards its file by the outcome.
ScanOutcome runScan(const ScanRequest& request);

// Whether the memory the scan holds can be had, as runScan finds out once the scanner has
// reported its lines; asked before any scan, with the lines the plan's geometry gives.
bool scanFitsMemory(const ScanRequest& request, std::string& error);

}  // namespace quillon::host
