// A scan a host pulls rows from: the driver's start for a plan, its line reads over every
// pass, the lines made into finished rows (interleaved RGB, grey or bi-level, top-down, in
// the driver's layout), the checks on what the driver reports, and the abort. Every host
// scans through it; what it does with the rows (a file, a TWAIN transfer) is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"
#include "scan/image_assembly.h"
#include "writers/image_info.h"

namespace quillon::host {

struct PullResult {
    enum class Kind {
        Ok,
        DriverFailed,  // a failing status from the driver (`status`)
        WrongCounts,   // the driver reported lines it cannot have delivered
        NoPixels,      // the scan started with no pixels across or down
        NoMemory,      // the memory the scan holds cannot be had
        NoRows,        // asked for more rows than the image has left
    } kind = Kind::Ok;
    std::int32_t status = QUILLON_STATUS_SUCCESS;
    std::string message;
    bool ok() const { return kind == Kind::Ok; }
};

class PullScan {
public:
    PullScan() = default;
    PullScan(const PullScan&) = delete;
    PullScan& operator=(const PullScan&) = delete;
    ~PullScan() { abort(); }

    // Colour as three planes (ImageInfo::planar), each line a row as it comes, no channel held;
    // set before start.
    void streamPlanes(bool planes) { assembler_.streamPlanes(planes); }

    // Starts the driver's scan for the plan over the offer's defaults. The plan is kept: the
    // driver reads its pattern and tone tables in place until the scan ends. On any failure
    // the driver's scan is ended again.
    PullResult start(const ScanPlan& plan, const ScannerOffer& offer);

    // The image, its resolution the one its pixels really have; known once started.
    const ImageInfo& info() const { return info_; }
    int passes() const { return assembler_.passes(); }
    int pass() const { return pass_; }  // of the next read, from 0
    std::uint64_t linesRead() const { return linesRead_; }
    std::uint64_t totalLines() const { return static_cast<std::uint64_t>(lineCount_) * passes(); }
    // Every line read and every row taken.
    bool finished() const { return !scanning_ && rowsReady_ == 0; }

    // One read from the driver when no rows are ready: at most `wanted` lines where they
    // become rows at once, a whole call's worth of a colour channel that waits for the last.
    // Does nothing while rows are ready or once every line is read.
    PullResult pull(std::uint32_t wanted = UINT32_MAX);
    std::uint32_t rowsReady() const { return rowsReady_; }
    // The next ready row (rowBytes(info()) bytes), made in `slot` where it has to be made anew
    // (null: the scan's own memory), else where it lies; valid until the next takeRow or pull.
    const std::uint8_t* takeRow(std::uint8_t* slot);

    // The next `rows` rows into first, first + stride, ... (a negative stride fills upwards).
    PullResult readRows(std::uint8_t* first, std::ptrdiff_t stride, std::uint32_t rows);

    // Ends the driver's scan if it still runs and gives back the scan's memory; rows not
    // taken are dropped. The image's info stays.
    void abort();

    // Whether the memory a scan of the plan holds can be had, as start finds out once the
    // scanner has reported its lines; asked before any scan, with the plan's own geometry.
    static bool fitsMemory(const ScanPlan& plan, const ScannerOffer& offer, bool planes, std::string& error);

private:
    PullResult fail(PullResult result);

    ScanPlan plan_;
    QuillonScanAttributeBlock block_{};
    ImageAssembler assembler_;
    ImageInfo info_;
    bool scanning_ = false;  // the driver's scan has lines left to give
    std::uint32_t lineCount_ = 0;
    std::size_t lineBytes_ = 0;
    std::uint32_t perCall_ = 0;
    int pass_ = 0;
    std::uint32_t lineInPass_ = 0;
    std::uint64_t linesRead_ = 0;
    std::vector<std::uint8_t> lines_;  // one call's lines
    int rowsPass_ = 0;                 // the pass the ready rows' lines came from
    std::uint32_t rowsReady_ = 0;
    std::uint32_t nextRow_ = 0;
};

}  // namespace quillon::host
