// One image: the host layer's pulled scan for the negotiated settings, handed over as a DIB
// or in strips, in TWAIN's layout.
#ifndef QUILLON_TWAIN_IMAGE_JOB_H
#define QUILLON_TWAIN_IMAGE_JOB_H

#include <cstdint>

#include "offer/scanner_offer.h"
#include "scan/pull_scan.h"
#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {

class ImageJob {
public:
    // Starts the driver's scan; the geometry is known from then on.
    Outcome start(const Settings& settings, const host::ScannerOffer& offer);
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
    Outcome failed(const host::PullResult& result);
    Outcome outOfMemory();
    void finishBilevelRow(uint8_t* row) const;

    host::PullScan scan_;
    bool started_ = false;
    uint16_t pixelType_ = tw::TWPT_GRAY;
    uint32_t rowBytes_ = 0;  // one row as the application gets it
    uint32_t rowsDone_ = 0;
};

}  // namespace quillon::twain

#endif
