#include "image_job.h"

#include <algorithm>
#include <cstring>

#include "handles.h"
#include "plan/geometry.h"
#include "scan/line_reads.h"

namespace quillon::twain {

namespace {

using namespace tw;

uint32_t pixelsPerMetre(uint32_t dpi) { return (dpi * 10000u + 127u) / 254u; }

}  // namespace

Outcome ImageJob::start(const Settings& s, const ScannerOffer& offer) {
    stop();
    const bool colour = s.pixelType == TWPT_RGB;
    const bool bilevel = s.pixelType == TWPT_BW;
    plan_ = host::ScanPlan{};
    plan_.mode = colour    ? host::ScanMode::Color
                 : bilevel ? (s.halftone >= 0 ? host::ScanMode::Halftone : host::ScanMode::Lineart)
                           : host::ScanMode::Gray;
    plan_.scannerBits = plan_.fileDepth = bilevel ? 1 : 8;
    plan_.resolution = s.resolution;
    plan_.windowLeft = static_cast<uint16_t>(s.left);
    plan_.windowTop = static_cast<uint16_t>(s.top);
    plan_.windowWidth = static_cast<uint16_t>(s.right - s.left);
    plan_.windowHeight = static_cast<uint16_t>(s.bottom - s.top);
    plan_.halftoneKind = offer.defaults.halftoneKind;
    plan_.halftoneIndex = offer.defaults.halftoneIndex;
    for (int c = 0; c < 3; ++c) {
        plan_.contrast[c] = s.contrast;
        plan_.brightness[c] = s.brightness;
        plan_.exposure[c] = offer.defaults.channelParamC[c];
    }
    if (bilevel) {
        if (s.halftone >= 0) {
            plan_.halftoneKind = QUILLON_HALFTONE_BUILT_IN;
            plan_.halftoneIndex = offer.halftones[static_cast<size_t>(s.halftone)];
        } else if (s.threshold != 128) {
            // Any other threshold is a pattern of one cell.
            plan_.halftoneKind = QUILLON_HALFTONE_CUSTOM;
            plan_.customPattern = {static_cast<uint8_t>(s.threshold)};
            plan_.customPatternSize = 1;
        } else {
            plan_.halftoneKind = QUILLON_HALFTONE_THRESHOLD;
        }
    }
    block_ = offer.defaults;
    block_.header.status = 0;
    host::applyPlan(plan_, block_);
    vScannerStartScan(&block_);
    if (block_.header.status != QUILLON_STATUS_SUCCESS) {
        int32_t status = block_.header.status;
        vScannerAbortScan(&block_.header);
        return failed(status);
    }
    started_ = true;
    scanning_ = true;
    pixelType_ = s.pixelType;
    lines_ = block_.lineCount;
    lineBytes_ = block_.lineWidth;
    if (bilevel) {
        // A bi-level line reports only its bytes: its pixels are worked out as the driver
        // and the scanner form the line.
        uint32_t pixels = host::expectedPixelsAcross(plan_, offer.shared);
        width_ = pixels > 8 * (lineBytes_ - 1) && pixels <= 8 * lineBytes_ ? pixels : 8 * lineBytes_;
        rowBytes_ = lineBytes_;
    } else {
        width_ = lineBytes_;
        rowBytes_ = colour ? 3 * width_ : width_;
    }
    host::Resolution real = host::trueResolution(plan_, offer.shared, width_, lines_);
    dpiX_ = real.across;
    dpiY_ = real.down;
    rowsDone_ = 0;
    if (width_ == 0 || lines_ == 0) {
        stop();
        return failure(TWCC_OPERATIONERROR);
    }
    return {};
}

void ImageJob::stop() {
    if (scanning_) {
        QuillonBlockHeader header{};
        vScannerAbortScan(&header);
    }
    scanning_ = false;
    started_ = false;
    rowsDone_ = 0;
    planes_.release();
    scratch_.release();
}

Outcome ImageJob::failed(int32_t status) {
    stop();
    return failure(status == QUILLON_STATUS_OUT_OF_MEMORY ? TWCC_LOWMEMORY : TWCC_OPERATIONERROR);
}

void ImageJob::info(ImageInfo& info) const {
    std::memset(&info, 0, sizeof info);
    info.xResolution = fixFromMilli(static_cast<int32_t>(dpiX_ * 1000));
    info.yResolution = fixFromMilli(static_cast<int32_t>(dpiY_ * 1000));
    info.imageWidth = static_cast<Int32>(width_);
    info.imageLength = static_cast<Int32>(lines_);
    info.pixelType = static_cast<Int16>(pixelType_);
    info.compression = TWCP_NONE;
    info.planar = 0;
    if (pixelType_ == TWPT_RGB) {
        info.samplesPerPixel = 3;
        info.bitsPerSample[0] = info.bitsPerSample[1] = info.bitsPerSample[2] = 8;
        info.bitsPerPixel = 24;
    } else {
        info.samplesPerPixel = 1;
        info.bitsPerSample[0] = pixelType_ == TWPT_BW ? 1 : 8;
        info.bitsPerPixel = info.bitsPerSample[0];
    }
}

Outcome ImageJob::readLines(uint8_t* into, uint32_t lines) {
    const uint32_t perCall = host::linesPerCall(lineBytes_, 0xffff);
    while (lines > 0) {
        QuillonImageRequestBlock request{};
        request.outputBuffer = into;
        request.linesRequested = static_cast<int32_t>(std::min(lines, perCall));
        vScannerGetImage(&request);
        if (request.header.status != QUILLON_STATUS_LINES_DELIVERED) return failed(request.header.status);
        uint32_t got = static_cast<uint32_t>(request.linesDelivered);
        if (got == 0 || got > lines) return failed(QUILLON_STATUS_BAD_GEOMETRY);
        into += static_cast<size_t>(got) * lineBytes_;
        lines -= got;
    }
    return {};
}

// The driver's bi-level lines have 1 for black; TWAIN's default flavour has 0 for black.
// The bits beyond the last pixel are left 0.
void ImageJob::finishBilevelRow(uint8_t* row) const {
    for (uint32_t i = 0; i < lineBytes_; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    uint32_t full = width_ / 8, rest = width_ % 8;
    if (rest != 0) row[full] &= static_cast<uint8_t>(0xff << (8 - rest));
    for (uint32_t i = full + (rest != 0); i < lineBytes_; ++i) row[i] = 0;
}

// The passes' lines into a bottom-up DIB's rows.
Outcome ImageJob::fillRows(uint8_t* pixels, uint32_t stride) {
    const bool colour = pixelType_ == TWPT_RGB;
    const uint32_t chunk = host::linesPerCall(lineBytes_, lines_);
    if (!scratch_.ensure(uint64_t{chunk} * lineBytes_)) return failed(QUILLON_STATUS_OUT_OF_MEMORY);
    for (int pass = 0; pass < (colour ? 3 : 1); ++pass) {
        for (uint32_t y = 0; y < lines_;) {
            uint32_t n = std::min(chunk, lines_ - y);
            Outcome read = readLines(scratch_.data(), n);
            if (read.rc != TWRC_SUCCESS) return read;
            for (uint32_t i = 0; i < n; ++i, ++y) {
                const uint8_t* line = scratch_.data() + static_cast<size_t>(i) * lineBytes_;
                uint8_t* row = pixels + static_cast<size_t>(lines_ - 1 - y) * stride;
                if (colour) {
                    // DIB pixels are blue, green, red; the passes come red, green, blue.
                    uint8_t* at = row + (2 - pass);
                    for (uint32_t x = 0; x < width_; ++x, at += 3) *at = line[x];
                } else {
                    std::memcpy(row, line, std::min(lineBytes_, stride));
                    if (pixelType_ == TWPT_BW) finishBilevelRow(row);
                }
            }
        }
    }
    return {};
}

Outcome ImageJob::native(Handle& dib) {
    const bool colour = pixelType_ == TWPT_RGB, bilevel = pixelType_ == TWPT_BW;
    const uint32_t bits = colour ? 24 : bilevel ? 1 : 8;
    const uint32_t stride = (width_ * bits + 31) / 32 * 4;
    const uint32_t paletteEntries = colour ? 0 : bilevel ? 2 : 256;
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + paletteEntries * sizeof(RGBQUAD);
    const uint64_t total = headerBytes + uint64_t{stride} * lines_;
    if (total > 0x7fffffff) return failed(QUILLON_STATUS_OUT_OF_MEMORY);
    HGLOBAL handle = newHandle(static_cast<size_t>(total));
    if (!handle) return failed(QUILLON_STATUS_OUT_OF_MEMORY);
    Outcome outcome;
    {
        Locked m(handle);
        auto* header = static_cast<BITMAPINFOHEADER*>(m.get());
        if (!header) {
            freeHandle(handle);
            return failed(QUILLON_STATUS_OUT_OF_MEMORY);
        }
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = static_cast<LONG>(width_);
        header->biHeight = static_cast<LONG>(lines_);  // positive: bottom-up
        header->biPlanes = 1;
        header->biBitCount = static_cast<WORD>(bits);
        header->biCompression = BI_RGB;
        header->biSizeImage = stride * lines_;
        header->biXPelsPerMeter = static_cast<LONG>(pixelsPerMetre(dpiX_));
        header->biYPelsPerMeter = static_cast<LONG>(pixelsPerMetre(dpiY_));
        header->biClrUsed = paletteEntries;
        header->biClrImportant = paletteEntries;
        auto* palette = reinterpret_cast<RGBQUAD*>(header + 1);
        for (uint32_t i = 0; i < paletteEntries; ++i) {
            auto level = static_cast<BYTE>(bilevel ? i * 255 : i);
            palette[i] = RGBQUAD{level, level, level, 0};
        }
        outcome = fillRows(static_cast<uint8_t*>(m.get()) + headerBytes, stride);
    }
    if (outcome.rc != TWRC_SUCCESS) {
        freeHandle(handle);
        return outcome;
    }
    scanning_ = false;
    rowsDone_ = lines_;
    scratch_.release();
    dib = handle;
    return {TWRC_XFERDONE, TWCC_SUCCESS};
}

Outcome ImageJob::strip(ImageMemXfer& xfer) {
    if (rowsDone_ >= lines_) return failure(TWCC_SEQERROR);
    HANDLE locked = (xfer.memory.flags & TWMF_HANDLE) ? xfer.memory.theMem : nullptr;
    Locked m(locked);
    uint8_t* buffer = locked ? static_cast<uint8_t*>(m.get()) : static_cast<uint8_t*>(xfer.memory.theMem);
    // A handle says how large it is: a length beyond that is not written.
    const uint64_t length = locked ? std::min<uint64_t>(xfer.memory.length, m.size()) : xfer.memory.length;
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(length / rowBytes_, lines_ - rowsDone_));
    if (rows == 0 || !buffer) return failure(TWCC_BADVALUE);

    if (pixelType_ == TWPT_RGB) {
        // The first two passes are held whole, so that each strip can take all three.
        const size_t plane = static_cast<size_t>(width_) * lines_;
        if (rowsDone_ == 0) {
            if (!planes_.ensure(2 * uint64_t{width_} * lines_)) return failed(QUILLON_STATUS_OUT_OF_MEMORY);
            Outcome read = readLines(planes_.data(), lines_);
            if (read.rc == TWRC_SUCCESS) read = readLines(planes_.data() + plane, lines_);
            if (read.rc != TWRC_SUCCESS) return read;
        }
        if (!scratch_.ensure(uint64_t{rows} * width_)) return failed(QUILLON_STATUS_OUT_OF_MEMORY);
        Outcome read = readLines(scratch_.data(), rows);
        if (read.rc != TWRC_SUCCESS) return read;
        for (uint32_t r = 0; r < rows; ++r) {
            const size_t source = static_cast<size_t>(rowsDone_ + r) * width_;
            uint8_t* out = buffer + static_cast<size_t>(r) * rowBytes_;
            const uint8_t* blue = scratch_.data() + static_cast<size_t>(r) * width_;
            for (uint32_t x = 0; x < width_; ++x) {
                out[3 * x] = planes_.data()[source + x];
                out[3 * x + 1] = planes_.data()[plane + source + x];
                out[3 * x + 2] = blue[x];
            }
        }
    } else {
        Outcome read = readLines(buffer, rows);
        if (read.rc != TWRC_SUCCESS) return read;
        if (pixelType_ == TWPT_BW)
            for (uint32_t r = 0; r < rows; ++r) finishBilevelRow(buffer + static_cast<size_t>(r) * rowBytes_);
    }

    xfer.compression = TWCP_NONE;
    xfer.bytesPerRow = rowBytes_;
    xfer.columns = width_;
    xfer.rows = rows;
    xfer.xOffset = 0;
    xfer.yOffset = rowsDone_;
    xfer.bytesWritten = rows * rowBytes_;
    rowsDone_ += rows;
    if (rowsDone_ < lines_) return {};
    scanning_ = false;
    planes_.release();
    scratch_.release();
    return {TWRC_XFERDONE, TWCC_SUCCESS};
}

}  // namespace quillon::twain
