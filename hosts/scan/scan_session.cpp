#include "scan/scan_session.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "plan/geometry.h"
#include "scan/image_assembly.h"
#include "scan/line_reads.h"
#include "status/status_names.h"

namespace quillon::host {

namespace {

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

// Colour straight into a planar TIFF, each line as it comes, holds no channel in memory.
bool streamsPlanes(const ScanRequest& request) {
    return request.writer == nullptr && request.format == FileFormat::Tiff &&
           request.writerSettings.planarTiff;
}

}  // namespace

bool scanFitsMemory(const ScanRequest& request, std::string& error) {
    const ScanPlan& plan = *request.plan;
    const ScannerOffer& offer = *request.offer;
    std::uint32_t base = offer.baseResolution();
    if (base == 0) return true;
    std::uint32_t across = expectedPixelsAcross(plan, offer);
    std::uint32_t lines = spanScanned(plan.windowHeight, offer.maxHeight, base) *
                          static_cast<std::uint64_t>(effectiveResolution(plan.resolution, base)) / base;
    std::uint32_t lineWidth = plan.bilevel() ? (across + 7) / 8 : across;
    ImageAssembler assembler;
    assembler.streamPlanes(streamsPlanes(request));
    // A scan of no pixels is refused by the scan itself, with the driver's own counts.
    if (lineWidth == 0 || lines == 0) return true;
    return assembler.begin(plan, static_cast<std::uint16_t>(std::min<std::uint32_t>(lineWidth, 65535)),
                           static_cast<std::uint16_t>(std::min<std::uint32_t>(lines, 65535)), across, error);
}

ScanOutcome runScan(const ScanRequest& request) {
    const ScanPlan& plan = *request.plan;
    QuillonScanAttributeBlock block = request.offer->defaults;
    applyPlan(plan, block);

    const std::string& shownPath = request.shownName;
    ScanObserver quiet;
    ScanObserver& observer = request.observer != nullptr ? *request.observer : quiet;
    vScannerStartScan(&block);
    if (block.header.status != QUILLON_STATUS_SUCCESS)
        return driverFailure("the scan did not start", block.header.status);

    ScanOutcome outcome;
    ImageAssembler assembler;
    assembler.streamPlanes(streamsPlanes(request));
    if (!assembler.begin(plan, block.lineWidth, block.lineCount, expectedPixelsAcross(plan, *request.offer),
                         outcome.message)) {
        abortScan();
        outcome.kind = ScanOutcome::Kind::Refused;
        return outcome;
    }
    outcome.info = assembler.info();
    Resolution real = trueResolution(plan, *request.offer, outcome.info.width, outcome.info.height);
    outcome.info.dpiX = real.across;
    outcome.info.dpiY = real.down;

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
    if (!writer->open(request.stream, outcome.info)) return outputFailure(writer->error());

    std::size_t lineBytes = assembler.driverLineBytes();
    std::uint16_t lineCount = block.lineCount;
    const std::size_t perCall = linesPerCall(lineBytes, lineCount);
    std::vector<std::uint8_t> buffer(perCall * lineBytes);
    std::uint64_t total = static_cast<std::uint64_t>(lineCount) * assembler.passes();
    std::uint64_t done = 0;

    for (int pass = 0; pass < assembler.passes(); ++pass) {
        // Later passes have the first pass's geometry; the driver starts them itself.
        std::uint32_t remaining = lineCount;
        while (remaining > 0) {
            if (observer.stopRequested()) {
                abortScan();
                outcome.kind = ScanOutcome::Kind::Interrupted;
                outcome.message = "interrupted: the scan was aborted and no file was written";
                return outcome;
            }
            QuillonImageRequestBlock get{};
            get.linesRequested = static_cast<std::int32_t>(std::min<std::size_t>(perCall, remaining));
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
            observer.linesDone(before, done, total, pass + 1, assembler.passes());
        }
    }
    if (request.writer == nullptr && !writer->finish()) return outputFailure(writer->error());
    if (observer.stopRequested()) {
        outcome.kind = ScanOutcome::Kind::Interrupted;
        outcome.message = "interrupted: no file was written";
        return outcome;
    }
    outcome.kind = ScanOutcome::Kind::Done;
    return outcome;
}

}  // namespace quillon::host
