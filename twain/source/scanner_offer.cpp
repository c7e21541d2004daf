/*
 * Reads the host layer's offer into a local and copies it out field by field, so a failing status
 * leaves the caller's offer unchanged.
 */
#include "scanner_offer.h"

namespace quillon::twain {

int32_t readScannerOffer(ScannerOffer& offer) {
    host::ScannerOffer shared;
    int32_t status = host::readScannerOffer(shared);
    if (status != QUILLON_STATUS_SUCCESS) return status;
    offer = ScannerOffer{};
    offer.colour = shared.colour();
    offer.resolutions = shared.resolutions;
    // Both lists grow together, so one index finds a pattern's number and its side.
    for (const host::HalftonePattern& pattern : shared.halftones) {
        offer.halftones.push_back(pattern.number);
        offer.halftoneSides.push_back(pattern.side);
    }
    offer.maxWidth = shared.maxWidth;
    offer.maxHeight = shared.maxHeight;
    offer.baseResolution = shared.baseResolution();
    offer.contrast = host::valueRun(shared.contrast);
    offer.brightness = host::valueRun(shared.brightness);
    offer.defaults = shared.defaults;
    // Comes last because the lines above still read from shared.
    offer.shared = std::move(shared);
    return QUILLON_STATUS_SUCCESS;
}

}  // namespace quillon::twain
