// Turns the driver's lines into the image's rows: bi-level lines cut to the pixel count,
// wide samples scaled to 16 bits, and the three channel images of a colour scan
// interleaved into RGB rows. It knows no driver call: the pulled scan feeds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plan/scan_plan.h"
#include "scan/plane_memory.h"
#include "writers/image_info.h"

namespace quillon::host {

// Scales a sample of `bits` bits to 16 by repeating its top bits below it (12 bits:
// v << 4 | v >> 8), so that the largest value becomes 65535.
std::uint16_t scaleTo16(std::uint16_t sample, unsigned bits);

class ImageAssembler {
public:
    // Colour goes out as three planes, each line a row as it comes, and nothing is held (for
    // writers that take planes); set before begin.
    void streamPlanes(bool planes) { streamPlanes_ = planes; }

    // lineWidth and lineCount as vScannerStartScan reported them; pixelsAcross is the pixel
    // count a bi-level line is expected to have: believed only where the line's bytes hold
    // it and not one byte more, else the line's every bit is a pixel.
    bool begin(const ScanPlan& plan, std::uint16_t lineWidth, std::uint16_t lineCount,
               std::uint32_t pixelsAcross, std::string& error);

    // Gives back the planes and rows begin took.
    void release();

    const ImageInfo& info() const { return info_; }
    std::size_t driverLineBytes() const { return driverLineBytes_; }
    int passes() const { return passes_; }
    // Why begin refused: the memory the scan holds could not be had (else: no pixels).
    bool outOfMemory() const { return outOfMemory_; }
    // Whether the lines of `pass` wait for the last channel instead of becoming rows.
    bool holds(int pass) const { return passes_ == 3 && !info_.planar && pass < 2; }

    // The row that the next line of `pass` completes, made in `slot` where it has to be made
    // anew (null: the assembler's own memory), else where it lies; valid until the next call.
    // Null where the line completes no row (it waits in its plane). The caller keeps to the
    // passes' order and line counts.
    const std::uint8_t* rowOf(int pass, const std::uint8_t* line, std::uint8_t* slot);

    // Where the driver may deliver the next `lines` lines of `pass` itself: a colour plane
    // that holds them until the last channel comes, so that they are not copied there.
    // nullptr: this pass's lines go through rowOf.
    std::uint8_t* linesInPlace(int pass, std::uint32_t lines);
    // Those lines, delivered where linesInPlace said.
    bool addLinesInPlace(int pass, std::uint32_t lines);

private:
    const std::uint8_t* convertSamples(const std::uint8_t* line, std::uint8_t* out) const;

    ImageInfo info_;
    unsigned scannerBits_ = 8;
    bool scale_ = false;
    bool scaleLines_ = false;  // two-byte samples widened to 16 bits
    bool streamPlanes_ = false;
    bool outOfMemory_ = false;
    int passes_ = 1;
    std::size_t driverLineBytes_ = 0;
    std::size_t samplesAcross_ = 0;
    std::size_t sampleBytes_ = 1;
    PlaneMemory planes_[2];  // channels 1 and 2 of a colour scan
    std::uint32_t linesIn_[3] = {0, 0, 0};
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> channel_;
};

}  // namespace quillon::host
