/*
 * Runs a driver scan that its caller pulls along: start sets up the driver and the assembler, pull
 * reads one batch of lines, and takeRow or readRows hand out the rows made from them. Two fields
 * steer this: scanning_ says the driver still owes lines, rowsReady_ counts lines in lines_ that
 * wait to be taken, and pull reads only when the first is true and the second is zero. Lines of a
 * held pass go into the assembler and make no rows ready, so several pulls may pass before a row
 * appears.
 */
#include "scan/pull_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "plan/geometry.h"
#include "scan/line_reads.h"
#include "status/status_names.h"

namespace quillon::host {

namespace {

PullResult driverFailure(const char* what, std::int32_t status) {
    PullResult result;
    result.kind = PullResult::Kind::DriverFailed;
    result.status = status;
    result.message = std::string(what) + ": " + describeStatus(status);
    return result;
}

}  // namespace

// Tries begin on a throwaway assembler, the same call start makes later, so both apply one rule.
// An offer with no base resolution counts as fitting, as there is nothing to divide by.
bool PullScan::fitsMemory(const ScanPlan& plan, const ScannerOffer& offer, bool planes, std::string& error) {
    std::uint32_t base = offer.baseResolution();
    if (base == 0) return true;
    std::uint32_t across = expectedPixelsAcross(plan, offer);
    // Multiplied in 64 bits before dividing: a span of 6600 at base 600, scanned at an effective
    // 300, gives 3300 lines.
    std::uint32_t lines = spanScanned(plan.windowHeight, offer.maxHeight, base) *
                          static_cast<std::uint64_t>(effectiveResolution(plan.resolution, base)) / base;
    // Bi-level lines are counted in bytes, rounded up: 2550 pixels take 319.
    std::uint32_t lineWidth = plan.bilevel() ? (across + 7) / 8 : across;
    // A scan of no pixels is refused by the scan itself, with the driver's own counts.
    if (lineWidth == 0 || lines == 0) return true;
    ImageAssembler assembler;
    assembler.streamPlanes(planes);
    return assembler.begin(plan, static_cast<std::uint16_t>(std::min<std::uint32_t>(lineWidth, 65535)),
                           static_cast<std::uint16_t>(std::min<std::uint32_t>(lines, 65535)), across, error);
}

PullResult PullScan::start(const ScanPlan& plan, const ScannerOffer& offer) {
    abort();
    info_ = ImageInfo{};
    // applyPlan below works on this copy, so the block does not depend on how long the caller
    // keeps its own plan.
    plan_ = plan;
    block_ = offer.defaults;
    block_.header.status = 0;
    applyPlan(plan_, block_);
    vScannerStartScan(&block_);
    if (block_.header.status != QUILLON_STATUS_SUCCESS) {
        // A start can fail after the scanner began: it is told to stop either way.
        PullResult failed = driverFailure("the scan did not start", block_.header.status);
        // scanning_ is still false here, so abort() would not reach the driver.
        QuillonBlockHeader header{};
        vScannerAbortScan(&header);
        return failed;
    }
    // Set before the checks below, because fail() ends the driver's scan only while this is true.
    scanning_ = true;
    PullResult result;
    if (!assembler_.begin(plan_, block_.lineWidth, block_.lineCount, expectedPixelsAcross(plan_, offer),
                          result.message)) {
        result.kind = assembler_.outOfMemory() ? PullResult::Kind::NoMemory : PullResult::Kind::NoPixels;
        return fail(std::move(result));
    }
    info_ = assembler_.info();
    const Resolution real = trueResolution(plan_, offer, info_.width, info_.height);
    info_.dpiX = real.across;
    info_.dpiY = real.down;
    lineCount_ = block_.lineCount;
    lineBytes_ = assembler_.driverLineBytes();
    perCall_ = linesPerCall(lineBytes_, lineCount_);
    pass_ = 0;
    lineInPass_ = 0;
    linesRead_ = 0;
    try {
        lines_.assign(static_cast<std::size_t>(perCall_) * lineBytes_, 0);
    } catch (const std::exception&) {
        result.kind = PullResult::Kind::NoMemory;
        result.message = "not enough memory for the scan's lines";
        return fail(std::move(result));
    }
    return result;
}

PullResult PullScan::fail(PullResult result) {
    abort();
    return result;
}

void PullScan::abort() {
    if (scanning_) {
        QuillonBlockHeader header{};
        vScannerAbortScan(&header);
    }
    scanning_ = false;
    rowsReady_ = 0;
    assembler_.release();
    lines_ = {};
}

PullResult PullScan::pull(std::uint32_t wanted) {
    if (rowsReady_ > 0 || !scanning_) return {};
    const std::uint32_t remaining = lineCount_ - lineInPass_;
    const bool held = assembler_.holds(pass_);
    // Later passes have the first pass's geometry; the driver starts them itself.
    std::uint32_t asked = std::min(perCall_, remaining);
    // With perCall_ 64, 10 lines remaining and wanted 3, a held pass asks for 10 and any other for
    // 3. A wanted of 0 still asks for one line, so a pull makes progress.
    if (!held) asked = std::clamp<std::uint32_t>(wanted, 1, asked);
    std::uint8_t* inPlace = assembler_.linesInPlace(pass_, asked);
    QuillonImageRequestBlock get{};
    get.linesRequested = static_cast<std::int32_t>(asked);
    get.outputBuffer = inPlace != nullptr ? inPlace : lines_.data();
    vScannerGetImage(&get);
    if (get.header.status != QUILLON_STATUS_LINES_DELIVERED)
        return fail(driverFailure("the scan failed", get.header.status));
    // A negative count turns into a huge unsigned one and fails the check against asked. With 100
    // lines remaining and 16 delivered, linesLeft must be exactly 84.
    const auto delivered = static_cast<std::uint32_t>(get.linesDelivered);
    if (delivered == 0 || delivered > asked ||
        static_cast<std::uint32_t>(get.linesLeft) != remaining - delivered) {
        PullResult result;
        result.kind = PullResult::Kind::WrongCounts;
        result.status = get.header.status;
        result.message = "the driver delivered " + std::to_string(get.linesDelivered) + " lines with " +
                         std::to_string(get.linesLeft) + " left, where " + std::to_string(remaining) +
                         " were due";
        return fail(std::move(result));
    }
    if (inPlace != nullptr) {
        assembler_.addLinesInPlace(pass_, delivered);
    } else if (held) {
        for (std::uint32_t i = 0; i < delivered; ++i)
            assembler_.rowOf(pass_, lines_.data() + i * lineBytes_, nullptr);
    } else {
        // Remembered apart from pass_, which may move on below before these rows are taken.
        rowsPass_ = pass_;
        rowsReady_ = delivered;
        nextRow_ = 0;
    }
    linesRead_ += delivered;
    lineInPass_ += delivered;
    if (lineInPass_ == lineCount_) {
        lineInPass_ = 0;
        // After the last line of the last pass the driver's scan is over.
        if (++pass_ == passes()) scanning_ = false;
    }
    return {};
}

const std::uint8_t* PullScan::takeRow(std::uint8_t* slot) {
    if (rowsReady_ == 0) return nullptr;
    --rowsReady_;
    return assembler_.rowOf(rowsPass_, lines_.data() + static_cast<std::size_t>(nextRow_++) * lineBytes_,
                            slot);
}

PullResult PullScan::readRows(std::uint8_t* first, std::ptrdiff_t stride, std::uint32_t rows) {
    const std::size_t bytes = rowBytes(info_);
    // r advances only when a row is stored; a pull that readies none just goes round again. On a
    // failure the rows already stored stay in place.
    for (std::uint32_t r = 0; r < rows;) {
        if (rowsReady_ == 0) {
            if (!scanning_) {
                PullResult result;
                result.kind = PullResult::Kind::NoRows;
                result.message = "the image has no rows left";
                return result;
            }
            PullResult read = pull(rows - r);
            if (!read.ok()) return read;
            continue;
        }
        // For an upward fill first is the highest address: with stride -100, row 2 lands at first
        // - 200.
        std::uint8_t* at = first + static_cast<std::ptrdiff_t>(r) * stride;
        const std::uint8_t* row = takeRow(at);
        if (row != at) std::memcpy(at, row, bytes);
        ++r;
    }
    return {};
}

}  // namespace quillon::host
