/*
 * Predicts how many pixels a window yields and at what resolution, then checks a finished scan
 * against that. The window is first turned into base-resolution pixels, and the effective
 * resolution scales that span. trueResolution does this for each edge and trusts the prediction
 * unless the pixel count contradicts it.
 */
#include "plan/geometry.h"

#include <algorithm>
#include <utility>

namespace quillon::host {

std::uint32_t spanScanned(std::uint16_t size, std::uint16_t limit, std::uint32_t base) {
    // At base 300 with a limit of 8500, a size of 4000 gives 1200 + 1 = 1201, and a size of 8500
    // is clipped to 2549 + 1 = 2550.
    std::uint32_t last = std::min<std::uint32_t>(static_cast<std::uint32_t>(size) * base / 1000,
                                                 static_cast<std::uint32_t>(limit) * base / 1000 - 1);
    return last + 1;
}

std::uint32_t effectiveResolution(std::uint32_t asked, std::uint32_t base) {
    std::uint32_t requested = asked;
    for (auto [offered, adjusted] : {std::pair{100u, 99u}, {200u, 201u}, {400u, 402u}, {800u, 804u}})
        if (requested == offered) requested = adjusted;
    if (requested > base) return requested;
    // Base 300 makes the step 3, so 250 becomes 249. A base under 100 would make the step 0, hence
    // the 1.
    std::uint32_t step = base / 100 != 0 ? base / 100 : 1;
    return requested / step * step;
}

std::uint32_t resolutionAlong(std::uint32_t pixels, std::uint32_t span, std::uint32_t base,
                              std::uint32_t expected) {
    if (span == 0 || base == 0) return expected;
    // One pixel of rounding either way is accepted: span 1201 at 150 over base 300 forms 600, so
    // 599 to 601 pass.
    std::uint64_t formed = static_cast<std::uint64_t>(span) * expected / base;
    if (formed + 1 >= pixels && formed <= pixels + 1ull) return expected;
    // Adding half the span rounds to the nearest value, and 64 bits keep the product from
    // overflowing.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(pixels) * base + span / 2) / span);
}

std::uint32_t expectedPixelsAcross(const ScanPlan& plan, const ScannerOffer& offer) {
    // The window goes out in base-resolution pixels; below the base resolution the scanner
    // scans across at the requested resolution, above it the driver widens base-resolution
    // lines.
    std::uint32_t base = offer.baseResolution();
    if (base == 0) return 0;
    std::uint32_t columns = spanScanned(plan.windowWidth, offer.maxWidth, base);
    return columns * effectiveResolution(plan.resolution, base) / base;
}

Resolution trueResolution(const ScanPlan& plan, const ScannerOffer& offer, std::uint32_t pixelsAcross,
                          std::uint32_t lines) {
    std::uint32_t base = offer.baseResolution();
    std::uint32_t expected = base == 0 ? plan.resolution : effectiveResolution(plan.resolution, base);
    if (base == 0) return {expected, expected};
    return {
        resolutionAlong(pixelsAcross, spanScanned(plan.windowWidth, offer.maxWidth, base), base, expected),
        resolutionAlong(lines, spanScanned(plan.windowHeight, offer.maxHeight, base), base, expected)};
}

}  // namespace quillon::host
