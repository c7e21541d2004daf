/*
 * Converts lengths between thousandths of an inch and the current unit, and answers the image
 * layout triplet with them. The frame in Settings stays in thousandths of an inch whatever the
 * unit, so a change of unit does not touch it. Frames go out through toUnits and come in through
 * fromUnits, both with the current unit and resolution.
 */
#include "settings.h"

#include <algorithm>
#include <cstdint>

namespace quillon::twain {

using namespace tw;

Settings defaultSettings(const host::ScannerOffer& offer) {
    Settings s;
    // Left and top keep their initial 0, so the default frame is the whole bed.
    s.resolution = offer.baseResolution();
    s.right = offer.maxWidth;
    s.bottom = offer.maxHeight;
    return s;
}

int64_t toUnits(int64_t t, uint16_t units, uint16_t resolution) {
    switch (units) {
        case TWUN_CENTIMETERS:
            // Adding half the divisor rounds to the nearest: 8500 (8.5 inches) gives 2159050 / 100
            // = 21590, which is 21.59 cm.
            return (t * 254 + 50) / 100;
        case TWUN_MILLIMETERS:
            return (t * 254 + 5) / 10;
        case TWUN_PICAS:
            return t * 6;
        case TWUN_POINTS:
            return t * 72;
        case TWUN_TWIPS:
            return t * 1440;
        case TWUN_PIXELS:
            return t * resolution;
        default:
            return t;
    }
}

int64_t fromUnits(int64_t u, uint16_t units, uint16_t resolution) {
    // Integer division drops the fraction, so half the divisor is added away from zero. Negative
    // edges round alike: -10 / 6 becomes -13 / 6 = -2.
    auto divide = [](int64_t a, int64_t b) { return (a + (a >= 0 ? b / 2 : -b / 2)) / b; };
    switch (units) {
        case TWUN_CENTIMETERS:
            return divide(u * 100, 254);
        case TWUN_MILLIMETERS:
            return divide(u * 10, 254);
        case TWUN_PICAS:
            return divide(u, 6);
        case TWUN_POINTS:
            return divide(u, 72);
        case TWUN_TWIPS:
            return divide(u, 1440);
        case TWUN_PIXELS:
            // A resolution of 0 gives 0 instead of a division by zero.
            return resolution ? divide(u, resolution) : 0;
        default:
            return u;
    }
}

Outcome imageLayout(uint16_t msg, ImageLayout& layout, Settings& s, const host::ScannerOffer& offer) {
    // The edges come from `from` but the unit and resolution from s, so even the default frame is
    // told in the unit now in force.
    auto fill = [&](const Settings& from) {
        layout.frame.left = fixFromMilli(static_cast<int32_t>(toUnits(from.left, s.units, s.resolution)));
        layout.frame.top = fixFromMilli(static_cast<int32_t>(toUnits(from.top, s.units, s.resolution)));
        layout.frame.right = fixFromMilli(static_cast<int32_t>(toUnits(from.right, s.units, s.resolution)));
        layout.frame.bottom = fixFromMilli(static_cast<int32_t>(toUnits(from.bottom, s.units, s.resolution)));
        layout.documentNumber = 1;
        layout.pageNumber = 1;
        layout.frameNumber = 1;
    };
    switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT:
            fill(s);
            return {};
        case MSG_GETDEFAULT:
            fill(defaultSettings(offer));
            return {};
        case MSG_RESET: {
            const Settings d = defaultSettings(offer);
            // Only the frame goes back; unit, resolution and the other settings stay.
            s.left = d.left, s.top = d.top, s.right = d.right, s.bottom = d.bottom;
            fill(s);
            return {};
        }
        case MSG_SET: {
            auto inch = [&](Fix32 f) { return fromUnits(milliFromFix(f), s.units, s.resolution); };
            int64_t left = inch(layout.frame.left), top = inch(layout.frame.top);
            int64_t right = inch(layout.frame.right), bottom = inch(layout.frame.bottom);
            // A frame reaching beyond the bed is cut to it; one with nothing left is refused.
            bool cut = left < 0 || top < 0 || right > offer.maxWidth || bottom > offer.maxHeight;
            left = std::max<int64_t>(left, 0);
            top = std::max<int64_t>(top, 0);
            right = std::min<int64_t>(right, offer.maxWidth);
            bottom = std::min<int64_t>(bottom, offer.maxHeight);
            // Refused before anything is stored, so the earlier frame stays in force.
            if (right <= left || bottom <= top) return failure(TWCC_BADVALUE);
            s.left = static_cast<int32_t>(left);
            s.top = static_cast<int32_t>(top);
            s.right = static_cast<int32_t>(right);
            s.bottom = static_cast<int32_t>(bottom);
            if (!cut) return {};
            // After a cut the application gets back the frame really taken; an uncut one is left
            // as it was sent.
            fill(s);
            return {TWRC_CHECKSTATUS, TWCC_SUCCESS};
        }
        default:
            return failure(TWCC_BADPROTOCOL);
    }
}

}  // namespace quillon::twain
