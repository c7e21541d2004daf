// The source's negotiated settings, the image layout, and lengths in TWAIN's units.
#ifndef QUILLON_TWAIN_SETTINGS_H
#define QUILLON_TWAIN_SETTINGS_H

#include <cstdint>

#include "offer/scanner_offer.h"
#include "plan/scan_plan.h"
#include "tw_protocol.h"

namespace quillon::twain {

// Lengths are thousandths of an inch; resolution in dpi; brightness and contrast in the
// scanner's own list values.
struct Settings {
    uint16_t pixelType = tw::TWPT_GRAY;
    uint16_t xferMech = tw::TWSX_NATIVE;
    uint16_t units = tw::TWUN_INCHES;
    uint16_t resolution = 300;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t threshold = host::kPlainThreshold;
    int32_t halftone = -1;  // index into the offer's halftones; -1: threshold
    int32_t brightness = 0;
    int32_t contrast = 0;
    int16_t xferCount = -1;
    bool indicators = true;

    uint16_t bitDepth() const { return pixelType == tw::TWPT_BW ? 1 : 8; }
};

Settings defaultSettings(const host::ScannerOffer& offer);

// The result of a triplet: return code and condition code.
struct Outcome {
    uint16_t rc = tw::TWRC_SUCCESS;
    uint16_t cc = tw::TWCC_SUCCESS;
};

inline Outcome failure(uint16_t cc) { return {tw::TWRC_FAILURE, cc}; }

// DG_IMAGE / DAT_IMAGELAYOUT; the dispatcher has already checked the state (set and reset
// only in state 4).
Outcome imageLayout(uint16_t msg, tw::ImageLayout& layout, Settings& settings,
                    const host::ScannerOffer& offer);

// Length conversions between thousandths of an inch and thousandths of the current unit.
int64_t toUnits(int64_t thousandthsOfInch, uint16_t units, uint16_t resolution);
int64_t fromUnits(int64_t milliUnits, uint16_t units, uint16_t resolution);

}  // namespace quillon::twain

#endif
