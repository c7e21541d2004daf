/*
 * Turns the driver's report blocks into the offer's named fields and answers a host's questions
 * from them. fillOffer copies the plain values, then tidies the resolution list in place and
 * decodes the halftone pairs. The halftone and resolution queries search those lists, while the
 * depth queries rest on wideDepths, which fillOffer leaves alone.
 */
#include "offer/scanner_offer.h"

#include <algorithm>

namespace quillon::host {

// 100, 200, 300 gives first 100, step 100, last 300, while 100, 200, 400 gives the default run
// with step 0. A falling list is stored with its negative step, which present() then rejects.
ValueRun valueRun(const std::vector<std::int32_t>& values) {
    ValueRun run;
    if (values.size() < 2) return run;
    std::int32_t step = values[1] - values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] - values[i - 1] != step) return run;
    run.first = values.front();
    run.step = step;
    run.last = values.back();
    return run;
}

bool ScannerOffer::colour() const {
    // Compares with the whole mask, because a plain non-zero test would accept a scanner with just
    // one of the channels.
    return (modeBits & QUILLON_CAP_MODE_CHANNELS) == QUILLON_CAP_MODE_CHANNELS;
}

bool ScannerOffer::offersHalftone(unsigned number) const {
    return std::any_of(halftones.begin(), halftones.end(),
                       [number](const HalftonePattern& p) { return p.number == number; });
}

bool ScannerOffer::offersResolution(unsigned dpi) const {
    return std::find(resolutions.begin(), resolutions.end(), dpi) != resolutions.end();
}

// With wideDepths of 10 and 12 this gives 1, 8, 10, 12, 16; with none, 1 and 8.
std::vector<unsigned> ScannerOffer::depths() const {
    std::vector<unsigned> all = {1, 8};
    all.insert(all.end(), wideDepths.begin(), wideDepths.end());
    if (!wideDepths.empty()) all.push_back(16);
    return all;
}

unsigned ScannerOffer::widestDepth() const {
    // The empty case is split off because max_element would return end(), which must not be
    // dereferenced.
    return wideDepths.empty() ? 0 : *std::max_element(wideDepths.begin(), wideDepths.end());
}

void fillOffer(ScannerOffer& offer, const QuillonDeviceInfoBlock& info, const QuillonCapabilityBlock& normal,
               const QuillonCapabilityBlock& alternate, const QuillonScanAttributeBlock& defaults,
               const std::vector<std::uint8_t>& halftoneList) {
    offer.modelId = info.modelId;
    offer.optionFlags = info.optionFlags;
    offer.productRevision = info.productRevision;
    offer.nativeHorizontalResolution = normal.nativeHorizontalResolution;
    offer.modeBits = normal.modeBits;
    offer.optionBits = normal.optionBits;
    offer.featureBits = normal.featureBits;
    offer.halftoneBits = normal.halftoneBits;
    offer.halftoneValue = normal.halftoneValue;
    offer.toneBits = normal.toneBits;
    offer.toneTableInfo = normal.toneTableInfo;
    offer.maxWidth = normal.maxWidth;
    offer.maxHeight = normal.maxHeight;
    offer.alternateWidth = alternate.maxWidth;
    offer.alternateHeight = alternate.maxHeight;
    offer.defaults = defaults;

    std::vector<std::uint16_t>& r = offer.resolutions;
    // unique() drops only neighbouring repeats, so the sort has to precede it: 300, 0, 100, 300
    // becomes 100, 300.
    r.erase(std::remove(r.begin(), r.end(), std::uint16_t{0}), r.end());
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());

    // The list is filled only when the scanner has patterns; the size code's low nibble is
    // the side.
    offer.halftones.clear();
    if ((normal.halftoneBits & QUILLON_CAP_HALFTONE_PATTERNS) == 0) return;
    // The i + 1 bound keeps both bytes of a pair inside the list. A size code of 0x48 gives side
    // 8.
    for (std::size_t i = 0; i + 1 < halftoneList.size(); i += 2) {
        unsigned side = halftoneList[i + 1] & 0x0Fu;
        if (halftoneList[i] < QUILLON_HALFTONE_PATTERNS && side != 0)
            offer.halftones.push_back({halftoneList[i], static_cast<std::uint8_t>(side)});
    }
}

}  // namespace quillon::host
