/*
 * Turns a job's mode, resolution, region and tone settings into a ScanPlan, checking them against
 * the host offer on the way. planJob returns at the first setting that does not fit, so after
 * false the plan may be partly filled and must not be used. pickEdge works out each axis of the
 * window in thousandths of an inch, with thousandthsOf converting the job's lengths.
 */
#include "escl_plan.h"

#include <algorithm>

namespace quillon::escl {

namespace {

// One edge of the window: from `offset` for `size` (0: to the bed's edge), within `limit`
// thousandths; at least a pixel at the base resolution, which the scanner steps in.
bool pickEdge(const char* name, std::uint32_t offset, std::uint32_t size, std::uint16_t limit, unsigned base,
              std::uint16_t& from, std::uint16_t& length, std::string& error) {
    std::uint32_t start = thousandthsOf(offset);
    if (start >= limit) {
        error = std::string(name) + " offset " + std::to_string(offset) + " is past the platen";
        return false;
    }
    // With a limit of 8503, offset 2 gives start 7 and size 2549 gives span 8497. The end, 8504,
    // is one too far, so the span is cut to 8496; an end at 8505 would be refused.
    std::uint32_t span = size == 0 ? limit - start : thousandthsOf(size);
    // A region that ends on the platen's edge in three-hundredths may round a thousandth past it.
    if (start + span > limit && start + span <= limit + 1u) span = limit - start;
    if (start + span > limit) {
        error = std::string("the ScanRegion runs past the platen's ") + name;
        return false;
    }
    // At a base of 300 a span of 3 gives 900 / 1000 = 0 and is refused, while 4 gives 1 and
    // passes.
    if (span * base / 1000 < 1) {
        error = std::string("the ScanRegion's ") + name + " is less than one pixel";
        return false;
    }
    // The casts lose nothing: start is below limit and span at most limit - start, and limit
    // itself has 16 bits.
    from = static_cast<std::uint16_t>(start);
    length = static_cast<std::uint16_t>(span);
    return true;
}

bool inList(const std::vector<std::int32_t>& list, std::int32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Adding 1 before the division rounds to the nearest whole number: 1 gives 3, 2 gives 7 and 3
// gives 10.
std::uint32_t thousandthsOf(std::uint32_t threeHundredths) { return (threeHundredths * 10 + 1) / 3; }

bool planJob(const JobSettings& s, const host::ScannerOffer& offer, host::ScanPlan& plan,
             std::string& error) {
    plan = host::ScanPlan{};
    bool wide = s.mode == ColorMode::Grayscale16 || s.mode == ColorMode::RGB48;
    bool colour = s.mode == ColorMode::RGB24 || s.mode == ColorMode::RGB48;
    if (colour && !offer.colour()) {
        error = "this scanner has no colour";
        return false;
    }
    if (wide && offer.widestDepth() == 0) {
        error = std::string(colorModeName(s.mode)) + " needs wide samples, which this scanner lacks";
        return false;
    }
    plan.mode = s.mode == ColorMode::BlackAndWhite1 ? host::ScanMode::Lineart
                : colour                            ? host::ScanMode::Color
                                                    : host::ScanMode::Gray;
    plan.fileDepth = s.mode == ColorMode::BlackAndWhite1 ? 1 : wide ? 16 : 8;
    // A wide scan asks the scanner for its deepest samples, say 12 bits, while the file holds 16;
    // scaleSamples is set for that case alone.
    plan.scannerBits = wide ? offer.widestDepth() : plan.fileDepth;
    plan.scaleSamples = wide;
    if (!offer.offersResolution(s.resolution)) {
        error = "resolution " + std::to_string(s.resolution) + " dpi is not offered";
        return false;
    }
    plan.resolution = s.resolution;
    unsigned base = offer.baseResolution();
    if (!pickEdge("width", s.region.x, s.region.width, offer.maxWidth, base, plan.windowLeft,
                  plan.windowWidth, error) ||
        !pickEdge("height", s.region.y, s.region.height, offer.maxHeight, base, plan.windowTop,
                  plan.windowHeight, error))
        return false;
    plan.halftoneKind = plan.bilevel() ? QUILLON_HALFTONE_THRESHOLD : offer.defaults.halftoneKind;
    plan.halftoneIndex = offer.defaults.halftoneIndex;
    // A threshold sent with a grey or colour mode is passed over without an error, even when it is
    // out of range.
    if (s.hasThreshold && plan.bilevel()) {
        if (s.threshold < 0 || s.threshold > 255) {
            error = "Threshold " + std::to_string(s.threshold) + " is outside 0 to 255";
            return false;
        }
        host::setThreshold(plan, static_cast<std::uint8_t>(s.threshold));
    }
    if (s.hasBrightness) {
        // The value must be a member of the offered list; one that lies between two entries is
        // refused, not rounded.
        if (!inList(offer.brightness, s.brightness)) {
            error = "Brightness " + std::to_string(s.brightness) + " is not offered";
            return false;
        }
        plan.brightness = {s.brightness, s.brightness, s.brightness};
    }
    if (s.hasContrast) {
        if (!inList(offer.contrast, s.contrast)) {
            error = "Contrast " + std::to_string(s.contrast) + " is not offered";
            return false;
        }
        plan.contrast = {s.contrast, s.contrast, s.contrast};
    }
    return true;
}

}  // namespace quillon::escl
