// The offer through the exports, apart from the rules of reading it: hosts that only plan (the
// fuzzers, the tool's option tests) need no driver.
#include <vector>

#include "offer/scanner_offer.h"

namespace quillon::host {

std::int32_t readScannerOffer(ScannerOffer& offer) {
    QuillonDeviceInfoBlock info{};
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return info.header.status;

    // The counts from vInitializeScanner size these lists, so that call has to come first. From
    // here on an early return leaves the offer with new lists but its other fields unchanged.
    offer.contrast.assign(info.listACount, 0);
    offer.brightness.assign(info.listBCount, 0);
    offer.exposure.assign(info.listCCount, 0);
    offer.resolutions.assign(info.resolutionListCount, 0);
    // Two bytes for each pattern, number then size code: a count of 5 gives 10 bytes.
    std::vector<std::uint8_t> halftoneList(2u * info.halftoneListCount, 0);
    QuillonCapabilityBlock normal{};
    // data() of an empty vector need not be null, so an empty list is passed as null explicitly.
    normal.listA = offer.contrast.empty() ? nullptr : offer.contrast.data();
    normal.listB = offer.brightness.empty() ? nullptr : offer.brightness.data();
    normal.listC = offer.exposure.empty() ? nullptr : offer.exposure.data();
    normal.resolutionList = offer.resolutions.empty() ? nullptr : offer.resolutions.data();
    normal.halftoneList = halftoneList.empty() ? nullptr : halftoneList.data();
    vScannerCapability(&normal);
    if (normal.header.status != QUILLON_STATUS_SUCCESS) return normal.header.status;

    // This second report carries no list pointers, since fillOffer takes only the width and height
    // from it.
    QuillonCapabilityBlock alternate{};
    alternate.optionBits = QUILLON_CAPABILITY_ALTERNATE_AREA;
    vScannerCapability(&alternate);
    if (alternate.header.status != QUILLON_STATUS_SUCCESS) return alternate.header.status;

    QuillonScanAttributeBlock defaults{};
    vDefaultAttribute(&defaults);
    if (defaults.header.status != QUILLON_STATUS_SUCCESS) return defaults.header.status;
    fillOffer(offer, info, normal, alternate, defaults, halftoneList);
    return QUILLON_STATUS_SUCCESS;
}

}  // namespace quillon::host
