// One image: the driver's scan for the negotiated settings, handed over as a DIB or in
// strips. A colour scan's three passes are assembled into RGB here.
#ifndef QUILLON_TWAIN_IMAGE_JOB_H
#define QUILLON_TWAIN_IMAGE_JOB_H

#include <cstdint>
#include <memory>
#include <new>

#include "plan/scan_plan.h"
#include "scanner_offer.h"
#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {

// Bytes that say when memory runs out instead of throwing (nothing may leave DS_Entry).
class Bytes {
public:
    bool ensure(uint64_t size) {
        if (size <= size_) return true;
        release();
        if (size > SIZE_MAX) return false;
        data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        size_ = data_ ? size : 0;
        return data_ != nullptr;
    }
    void release() {
        data_.reset();
        size_ = 0;
    }
    uint8_t* data() const { return data_.get(); }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint64_t size_ = 0;
};

class ImageJob {
public:
    ImageJob() = default;
    ImageJob(const ImageJob&) = delete;
    ImageJob& operator=(const ImageJob&) = delete;
    ~ImageJob() { stop(); }

    // Starts the driver's scan; the geometry is known from then on.
    Outcome start(const Settings& settings, const ScannerOffer& offer);
    bool started() const { return started_; }
    // Ends the driver's scan if it still runs and forgets the image.
    void stop();

    void info(tw::ImageInfo& info) const;
    uint32_t bytesPerRow() const { return rowBytes_; }
    bool delivering() const { return rowsDone_ > 0; }

    // The whole image as a bottom-up DIB in a global handle.
    Outcome native(tw::Handle& dib);
    // The next strip into the application's buffer; TWRC_XFERDONE with the last one.
    Outcome strip(tw::ImageMemXfer& xfer);

private:
    Outcome readLines(uint8_t* into, uint32_t lines);
    Outcome fillRows(uint8_t* pixels, uint32_t stride);
    Outcome failed(int32_t status);
    void finishBilevelRow(uint8_t* row) const;

    host::ScanPlan plan_;  // the block points into it for the scan's length
    QuillonScanAttributeBlock block_{};
    bool started_ = false;
    bool scanning_ = false;  // the driver's scan still has lines to give
    uint16_t pixelType_ = tw::TWPT_GRAY;
    uint32_t dpiX_ = 0, dpiY_ = 0;  // of the pixels as made, not as asked
    uint32_t width_ = 0;            // pixels
    uint32_t lines_ = 0;
    uint32_t lineBytes_ = 0;  // one line as the driver gives it
    uint32_t rowBytes_ = 0;   // one row as the application gets it
    uint32_t rowsDone_ = 0;
    Bytes planes_;  // the first two colour passes of a memory transfer
    Bytes scratch_;
};

}  // namespace quillon::twain

#endif
