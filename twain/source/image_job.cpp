/*
 * Carries one image from negotiated settings to the application's memory. start turns the settings
 * into a plan and begins the pulled scan; native then reads every row into one DIB, or repeated
 * calls of strip read them in pieces, and both turn bi-level rows into TWAIN's flavour. start has
 * to succeed first, because the others rely on the scan's geometry and on the row size it stores.
 * A failed read ends the scan, so the image cannot be resumed after it.
 */
#include "image_job.h"

#include <algorithm>
#include <cstring>

#include "handles.h"

namespace quillon::twain {

namespace {

using namespace tw;

// Rounds dpi / 0.0254 to the nearest integer: 300 dpi gives (3000000 + 127) / 254 = 11811.
uint32_t pixelsPerMetre(uint32_t dpi) { return (dpi * 10000u + 127u) / 254u; }

}  // namespace

Outcome ImageJob::start(const Settings& s, const host::ScannerOffer& offer) {
    // Any earlier scan ends before the new plan is made, so a start that fails leaves started_
    // false and no rows counted.
    stop();
    const bool colour = s.pixelType == TWPT_RGB;
    const bool bilevel = s.pixelType == TWPT_BW;
    host::ScanPlan plan;
    plan.mode = colour    ? host::ScanMode::Color
                : bilevel ? (s.halftone >= 0 ? host::ScanMode::Halftone : host::ScanMode::Lineart)
                          : host::ScanMode::Gray;
    plan.scannerBits = plan.fileDepth = bilevel ? 1 : 8;
    plan.resolution = s.resolution;
    // imageLayout keeps left and top at 0 or more and right and bottom beyond them, so the
    // differences below stay positive when narrowed to 16 bits.
    plan.windowLeft = static_cast<uint16_t>(s.left);
    plan.windowTop = static_cast<uint16_t>(s.top);
    plan.windowWidth = static_cast<uint16_t>(s.right - s.left);
    plan.windowHeight = static_cast<uint16_t>(s.bottom - s.top);
    plan.halftoneKind = offer.defaults.halftoneKind;
    plan.halftoneIndex = offer.defaults.halftoneIndex;
    // One negotiated contrast and brightness serves all three channels; the exposure has no
    // setting and comes from the scanner's defaults.
    for (int c = 0; c < 3; ++c) {
        plan.contrast[c] = s.contrast;
        plan.brightness[c] = s.brightness;
        plan.exposure[c] = offer.defaults.channelParamC[c];
    }
    if (bilevel) {
        if (s.halftone >= 0) {
            plan.halftoneKind = QUILLON_HALFTONE_BUILT_IN;
            // The setting is an index into the offer's list, while the plan wants the pattern's
            // own number. The index has to lie within the list.
            plan.halftoneIndex = offer.halftones[static_cast<size_t>(s.halftone)].number;
        } else {
            host::setThreshold(plan, static_cast<uint8_t>(s.threshold));
        }
    }
    host::PullResult result = scan_.start(plan, offer);
    if (!result.ok()) return failed(result);
    started_ = true;
    pixelType_ = s.pixelType;
    rowBytes_ = static_cast<uint32_t>(host::rowBytes(scan_.info()));
    rowsDone_ = 0;
    return {};
}

void ImageJob::stop() {
    scan_.abort();
    started_ = false;
    rowsDone_ = 0;
}

// Ends the scan before reporting, so started() is false afterwards. Memory running out in the host
// layer or in the driver gives the same condition code.
Outcome ImageJob::failed(const host::PullResult& result) {
    stop();
    const bool memory =
        result.kind == host::PullResult::Kind::NoMemory || result.status == QUILLON_STATUS_OUT_OF_MEMORY;
    return failure(memory ? TWCC_LOWMEMORY : TWCC_OPERATIONERROR);
}

Outcome ImageJob::outOfMemory() {
    stop();
    return failure(TWCC_LOWMEMORY);
}

void ImageJob::info(ImageInfo& info) const {
    const host::ImageInfo& image = scan_.info();
    // Clears the bitsPerSample entries that the pixel type does not use.
    std::memset(&info, 0, sizeof info);
    // fixFromMilli takes thousandths, so 300 dpi goes in as 300000.
    info.xResolution = fixFromMilli(static_cast<int32_t>(image.dpiX * 1000));
    info.yResolution = fixFromMilli(static_cast<int32_t>(image.dpiY * 1000));
    info.imageWidth = static_cast<Int32>(image.width);
    info.imageLength = static_cast<Int32>(image.height);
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

// The driver's bi-level pixels have 1 for black; TWAIN's default flavour has 0 for black.
// The bits beyond the last pixel are left 0.
void ImageJob::finishBilevelRow(uint8_t* row) const {
    const uint32_t width = scan_.info().width;
    for (uint32_t i = 0; i < rowBytes_; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    // Inverting flipped the padding bits too. At a width of 13, five bits of the second byte are
    // pixels, and the mask 0xf8 clears the other three.
    if (width % 8 != 0) row[width / 8] &= static_cast<uint8_t>(0xff << (8 - width % 8));
}

Outcome ImageJob::native(Handle& dib) {
    const uint32_t width = scan_.info().width, lines = scan_.info().height;
    const bool colour = pixelType_ == TWPT_RGB, bilevel = pixelType_ == TWPT_BW;
    const uint32_t bits = colour ? 24 : bilevel ? 1 : 8;
    // DIB rows fill whole 32-bit words: 850 colour pixels take 2550 bytes, and the stride becomes
    // 2552.
    const uint32_t stride = (width * bits + 31) / 32 * 4;
    const uint32_t paletteEntries = colour ? 0 : bilevel ? 2 : 256;
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + paletteEntries * sizeof(RGBQUAD);
    const uint64_t total = headerBytes + uint64_t{stride} * lines;
    // The sum is made in 64 bits so that it cannot wrap; below this limit biSizeImage also fits
    // its 32 bits.
    if (total > 0x7fffffff) return outOfMemory();
    HGLOBAL handle = newHandle(static_cast<size_t>(total));
    if (!handle) return outOfMemory();
    host::PullResult read;
    {
        // The inner block releases the lock before the handle is freed or handed over.
        Locked m(handle);
        auto* header = static_cast<BITMAPINFOHEADER*>(m.get());
        // When the lock failed, m has nothing to unlock, so the handle can be freed while m still
        // exists.
        if (!header) {
            freeHandle(handle);
            return outOfMemory();
        }
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = static_cast<LONG>(width);
        header->biHeight = static_cast<LONG>(lines);  // positive: bottom-up
        header->biPlanes = 1;
        header->biBitCount = static_cast<WORD>(bits);
        header->biCompression = BI_RGB;
        header->biSizeImage = stride * lines;
        header->biXPelsPerMeter = static_cast<LONG>(pixelsPerMetre(scan_.info().dpiX));
        header->biYPelsPerMeter = static_cast<LONG>(pixelsPerMetre(scan_.info().dpiY));
        header->biClrUsed = paletteEntries;
        header->biClrImportant = paletteEntries;
        auto* palette = reinterpret_cast<RGBQUAD*>(header + 1);
        for (uint32_t i = 0; i < paletteEntries; ++i) {
            // Entry 0 is black and entry 1 white, which matches the rows after finishBilevelRow.
            auto level = static_cast<BYTE>(bilevel ? i * 255 : i);
            palette[i] = RGBQUAD{level, level, level, 0};
        }
        uint8_t* pixels = static_cast<uint8_t*>(m.get()) + headerBytes;
        // The scan's first row goes to the end of the block and the negative stride walks back:
        // with 3 lines the rows land at 2, 1 and 0 strides.
        uint8_t* bottom = pixels + static_cast<size_t>(lines - 1) * stride;
        read = scan_.readRows(bottom, -static_cast<std::ptrdiff_t>(stride), lines);
        for (uint32_t y = 0; read.ok() && y < lines; ++y) {
            uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            if (colour) {
                // DIB pixels are blue, green, red.
                for (uint32_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
            } else if (bilevel) {
                finishBilevelRow(row);
            }
        }
    }
    if (!read.ok()) {
        freeHandle(handle);
        return failed(read);
    }
    // Counting every row makes delivering() true and has a later strip refused with TWCC_SEQERROR.
    rowsDone_ = lines;
    scan_.abort();  // nothing left to read: this gives the scan's memory back
    dib = handle;
    return {TWRC_XFERDONE, TWCC_SUCCESS};
}

Outcome ImageJob::strip(ImageMemXfer& xfer) {
    const uint32_t lines = scan_.info().height;
    if (rowsDone_ >= lines) return failure(TWCC_SEQERROR);
    // With TWMF_HANDLE theMem is a handle to lock; otherwise it is the buffer's address, and
    // Locked does nothing with null.
    HANDLE locked = (xfer.memory.flags & TWMF_HANDLE) ? xfer.memory.theMem : nullptr;
    Locked m(locked);
    uint8_t* buffer = locked ? static_cast<uint8_t*>(m.get()) : static_cast<uint8_t*>(xfer.memory.theMem);
    // A handle says how large it is: a length beyond that is not written.
    const uint64_t length = locked ? std::min<uint64_t>(xfer.memory.length, m.size()) : xfer.memory.length;
    // Only whole rows are written: 10000 bytes at 2550 a row take 3 rows, and the last strip takes
    // no more than remain.
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(length / rowBytes_, lines - rowsDone_));
    // A buffer smaller than one row is refused without ending the scan, so the application can ask
    // again with a larger one.
    if (rows == 0 || !buffer) return failure(TWCC_BADVALUE);

    host::PullResult read = scan_.readRows(buffer, rowBytes_, rows);
    if (!read.ok()) return failed(read);
    if (pixelType_ == TWPT_BW)
        for (uint32_t r = 0; r < rows; ++r) finishBilevelRow(buffer + static_cast<size_t>(r) * rowBytes_);

    xfer.compression = TWCP_NONE;
    xfer.bytesPerRow = rowBytes_;
    xfer.columns = scan_.info().width;
    xfer.rows = rows;
    xfer.xOffset = 0;
    // The offset is that of this strip's first row, so it is taken before rowsDone_ moves on.
    xfer.yOffset = rowsDone_;
    xfer.bytesWritten = rows * rowBytes_;
    rowsDone_ += rows;
    if (rowsDone_ < lines) return {};
    scan_.abort();  // nothing left to read: this gives the scan's memory back
    return {TWRC_XFERDONE, TWCC_SUCCESS};
}

}  // namespace quillon::twain
