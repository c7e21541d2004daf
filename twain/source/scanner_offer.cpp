/*
 * Asks the driver in three calls what the scanner can do and turns the reports into a
 * ScannerOffer. The first call's counts size the buffers that the second one fills, so their order
 * is fixed; the third gives the default scan. The offer is written once all three have succeeded,
 * so a failing status leaves the caller's copy as it was.
 */
#include "scanner_offer.h"

#include <algorithm>

namespace quillon::twain {

namespace {

// The report gives a list as plain values; the source offers it as a range, so it must be
// an arithmetic run.
ValueList runOf(const std::vector<int32_t>& values) {
    ValueList list;
    if (values.size() < 2) return list;
    // The first gap sets the step and one differing gap gives up the run: -2, -1, 0, 1, 2 becomes
    // first -2, step 1, last 2.
    int32_t step = values[1] - values[0];
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] - values[i - 1] != step) return list;
    list.first = values.front();
    list.step = step;
    list.last = values.back();
    return list;
}

}  // namespace

int32_t readScannerOffer(ScannerOffer& offer) {
    QuillonDeviceInfoBlock info{};
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return info.header.status;

    std::vector<int32_t> listA(info.listACount), listB(info.listBCount), listC(info.listCCount);
    std::vector<uint16_t> resolutions(info.resolutionListCount);
    // Two bytes per pattern, its number and its side. An entry still at 0xff after the call fails
    // the limit of 11 below and is dropped.
    std::vector<uint8_t> halftones(2u * info.halftoneListCount, 0xff);
    QuillonCapabilityBlock caps{};
    caps.listA = listA.empty() ? nullptr : listA.data();
    caps.listB = listB.empty() ? nullptr : listB.data();
    caps.listC = listC.empty() ? nullptr : listC.data();
    caps.resolutionList = resolutions.empty() ? nullptr : resolutions.data();
    caps.halftoneList = halftones.empty() ? nullptr : halftones.data();
    vScannerCapability(&caps);
    if (caps.header.status != QUILLON_STATUS_SUCCESS) return caps.header.status;

    QuillonScanAttributeBlock defaults{};
    vDefaultAttribute(&defaults);
    if (defaults.header.status != QUILLON_STATUS_SUCCESS) return defaults.header.status;

    offer = ScannerOffer{};
    offer.colour = (caps.modeBits & QUILLON_MODE_COLOUR_THREE_PASS) == QUILLON_MODE_COLOUR_THREE_PASS;
    for (uint16_t r : resolutions)
        if (r != 0) offer.resolutions.push_back(r);
    // The range check in settings.cpp takes the first and last entries as the limits, so the list
    // must rise.
    std::sort(offer.resolutions.begin(), offer.resolutions.end());
    offer.resolutions.erase(std::unique(offer.resolutions.begin(), offer.resolutions.end()),
                            offer.resolutions.end());
    // halftoneBits 0x0002: the list holds built-in patterns (it is left alone otherwise).
    if ((caps.halftoneBits & 0x0002) != 0) {
        for (size_t i = 0; i + 1 < halftones.size(); i += 2) {
            unsigned side = halftones[i + 1] & 0x0f;
            if (halftones[i] <= 11 && side != 0) {
                offer.halftones.push_back(halftones[i]);
                offer.halftoneSides.push_back(static_cast<uint8_t>(side));
            }
        }
    }
    offer.maxWidth = caps.maxWidth;
    offer.maxHeight = caps.maxHeight;
    offer.baseResolution = defaults.resolution;
    offer.contrast = runOf(listA);
    offer.brightness = runOf(listB);
    offer.defaults = defaults;
    return QUILLON_STATUS_SUCCESS;
}

}  // namespace quillon::twain
