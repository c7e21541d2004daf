#include "capabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "containers.h"

namespace quillon::twain {

namespace {

using namespace tw;

// TWAIN's brightness and contrast run from -1000 to 1000; the scanner's lists are shorter.
int32_t scaleOf(const host::ValueRun& list) {
    int32_t extent = std::max(std::abs(list.first), std::abs(list.last));
    return extent > 0 && extent < 1000 ? 1000 / extent : 1;
}

std::string halftoneName(const host::HalftonePattern& pattern) {
    char name[34];
    std::snprintf(name, sizeof name, "Pattern %u (%ux%u)", pattern.number, pattern.side, pattern.side);
    return name;
}

bool member(const CapView& v, int32_t value) {
    for (int32_t item : v.items)
        if (item == value) return true;
    return false;
}

// A value within the offer's bounds is taken at its nearest (TWRC_CHECKSTATUS when that is
// not the value itself); one outside them is refused.
Outcome nearest(const CapView& v, int32_t value, int32_t& taken) {
    const int32_t low = v.shape == Shape::Range ? v.min : v.items.front();
    const int32_t high = v.shape == Shape::Range ? v.max : v.items.back();
    if (value < low || value > high) return failure(TWCC_BADVALUE);
    taken = value;
    if (v.shape == Shape::Range) {
        int64_t steps = (static_cast<int64_t>(value) - v.min + v.step / 2) / v.step;
        taken = static_cast<int32_t>(std::min<int64_t>(v.min + steps * v.step, v.max));
    } else {
        int64_t distance = -1;
        for (int32_t item : v.items) {
            int64_t d = std::llabs(static_cast<int64_t>(item) - value);
            if (distance < 0 || d < distance) distance = d, taken = item;
        }
    }
    return taken == value ? Outcome{} : Outcome{TWRC_CHECKSTATUS, TWCC_SUCCESS};
}

// A capability whose value follows from the transfers or the pixel type: only that value
// is taken.
Outcome onlyOffered(const CapView& v, int32_t value, Settings&, const host::ScannerOffer&) {
    return member(v, value) ? Outcome{} : failure(TWCC_BADVALUE);
}

// One capability. values() gives what the offer and the settings make of it, in the
// capability's scale (false: the scanner offers none of it, and the source has no such
// capability); set() takes a value of that scale into the settings (null: read only);
// reset() puts the default back (null: a fixed value, nothing to reset).
struct Row {
    UInt16 cap;
    UInt16 itemType;
    Shape shape;
    bool (*values)(const Settings& s, const host::ScannerOffer& offer, CapView& v);
    Outcome (*set)(const CapView& v, int32_t value, Settings& s, const host::ScannerOffer& offer);
    void (*reset)(Settings& s, const Settings& defaults);
    // The default is the current value (it follows another setting), not the default
    // settings' value.
    bool defaultIsCurrent = false;
};

bool resolutionValues(const Settings& s, const host::ScannerOffer& offer, CapView& v) {
    for (uint16_t r : offer.resolutions) v.items.push_back(r * kMilli);
    v.current = s.resolution * kMilli;
    return true;
}

Outcome setResolution(const CapView& v, int32_t value, Settings& s, const host::ScannerOffer&) {
    int32_t taken = 0;
    Outcome outcome = nearest(v, value, taken);
    if (outcome.rc != TWRC_FAILURE) s.resolution = static_cast<uint16_t>(taken / kMilli);
    return outcome;
}

// A list of the report offered as a range scaled into TWAIN's -1000 to 1000; the setting
// keeps the list's own value.
template <std::vector<int32_t> host::ScannerOffer::*list, int32_t Settings::*setting>
bool scaledValues(const Settings& s, const host::ScannerOffer& offer, CapView& v) {
    const host::ValueRun l = host::valueRun(offer.*list);
    if (!l.present()) return false;
    const int32_t scale = scaleOf(l) * kMilli;
    v.min = l.first * scale;
    v.max = l.last * scale;
    v.step = l.step * scale;
    v.current = s.*setting * scale;
    return true;
}

template <std::vector<int32_t> host::ScannerOffer::*list, int32_t Settings::*setting>
Outcome setScaled(const CapView& v, int32_t value, Settings& s, const host::ScannerOffer& offer) {
    int32_t taken = 0;
    Outcome outcome = nearest(v, value, taken);
    if (outcome.rc != TWRC_FAILURE) s.*setting = taken / (scaleOf(host::valueRun(offer.*list)) * kMilli);
    return outcome;
}

template <auto setting>
void resetTo(Settings& s, const Settings& d) {
    s.*setting = d.*setting;
}

// A setting that takes one of the capability's listed values.
template <auto setting>
Outcome setOffered(const CapView& v, int32_t value, Settings& s, const host::ScannerOffer&) {
    if (!member(v, value)) return failure(TWCC_BADVALUE);
    s.*setting = static_cast<uint16_t>(value);
    return {};
}

// The capabilities the source has: the table below, less those the offer lacks.
bool supportedValues(const Settings& s, const host::ScannerOffer& offer, CapView& v);

// In the order CAP_SUPPORTEDCAPS lists them.
const Row kRows[] = {
    {CAP_XFERCOUNT, TWTY_INT16, Shape::Single,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.current = s.xferCount;
         return true;
     },
     [](const CapView&, int32_t value, Settings& s, const host::ScannerOffer&) {
         if (value != -1 && (value < 1 || value > 32767)) return failure(TWCC_BADVALUE);
         s.xferCount = static_cast<int16_t>(value);
         return Outcome{};
     },
     resetTo<&Settings::xferCount>},

    {ICAP_COMPRESSION, TWTY_UINT16, Shape::List,
     [](const Settings&, const host::ScannerOffer&, CapView& v) {
         v.items = {TWCP_NONE};
         v.current = TWCP_NONE;
         return true;
     },
     onlyOffered, nullptr},

    // RGB only where the report has the three colour passes.
    {ICAP_PIXELTYPE, TWTY_UINT16, Shape::List,
     [](const Settings& s, const host::ScannerOffer& offer, CapView& v) {
         v.items = {TWPT_BW, TWPT_GRAY};
         if (offer.colour()) v.items.push_back(TWPT_RGB);
         v.current = s.pixelType;
         return true;
     },
     setOffered<&Settings::pixelType>, resetTo<&Settings::pixelType>},

    {ICAP_UNITS, TWTY_UINT16, Shape::List,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.items = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS,      TWUN_POINTS,
                    TWUN_TWIPS,  TWUN_PIXELS,      TWUN_MILLIMETERS};
         v.current = s.units;
         return true;
     },
     setOffered<&Settings::units>, resetTo<&Settings::units>},

    {ICAP_XFERMECH, TWTY_UINT16, Shape::List,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.items = {TWSX_NATIVE, TWSX_MEMORY};
         v.current = s.xferMech;
         return true;
     },
     setOffered<&Settings::xferMech>, resetTo<&Settings::xferMech>},

    {CAP_SUPPORTEDCAPS, TWTY_UINT16, Shape::Array, supportedValues, nullptr, nullptr},

    // The source shows no indicators either way.
    {CAP_INDICATORS, TWTY_BOOL, Shape::Single,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.current = s.indicators;
         return true;
     },
     [](const CapView&, int32_t value, Settings& s, const host::ScannerOffer&) {
         s.indicators = value != 0;
         return Outcome{};
     },
     resetTo<&Settings::indicators>},

    {CAP_UICONTROLLABLE, TWTY_BOOL, Shape::Single,
     [](const Settings&, const host::ScannerOffer&, CapView& v) {
         v.current = 1;
         return true;
     },
     nullptr, nullptr},

    // Lists B and A of the report.
    {ICAP_BRIGHTNESS, TWTY_FIX32, Shape::Range,
     scaledValues<&host::ScannerOffer::brightness, &Settings::brightness>,
     setScaled<&host::ScannerOffer::brightness, &Settings::brightness>, resetTo<&Settings::brightness>},
    {ICAP_CONTRAST, TWTY_FIX32, Shape::Range,
     scaledValues<&host::ScannerOffer::contrast, &Settings::contrast>,
     setScaled<&host::ScannerOffer::contrast, &Settings::contrast>, resetTo<&Settings::contrast>},

    // "None" (the threshold), then the report's built-in patterns; item i is pattern i - 1.
    {ICAP_HALFTONES, TWTY_STR32, Shape::List,
     [](const Settings& s, const host::ScannerOffer& offer, CapView& v) {
         if (offer.halftones.empty()) return false;
         v.names.push_back("None");
         for (const host::HalftonePattern& pattern : offer.halftones)
             v.names.push_back(halftoneName(pattern));
         for (size_t i = 0; i < v.names.size(); ++i) v.items.push_back(static_cast<int32_t>(i));
         v.current = s.halftone + 1;
         return true;
     },
     [](const CapView&, int32_t value, Settings& s, const host::ScannerOffer&) {
         if (value < 0) return failure(TWCC_BADVALUE);
         s.halftone = value - 1;
         return Outcome{};
     },
     resetTo<&Settings::halftone>},

    // The report's largest area, in the current units.
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, Shape::Single,
     [](const Settings& s, const host::ScannerOffer& offer, CapView& v) {
         v.current = static_cast<int32_t>(toUnits(offer.maxWidth, s.units, s.resolution));
         return true;
     },
     nullptr, nullptr, true},

    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, Shape::Single,
     [](const Settings& s, const host::ScannerOffer& offer, CapView& v) {
         v.current = static_cast<int32_t>(toUnits(offer.maxHeight, s.units, s.resolution));
         return true;
     },
     nullptr, nullptr, true},

    // The report's resolution list; X and Y are one setting, as the driver scans.
    {ICAP_XRESOLUTION, TWTY_FIX32, Shape::List, resolutionValues, setResolution,
     resetTo<&Settings::resolution>},
    {ICAP_YRESOLUTION, TWTY_FIX32, Shape::List, resolutionValues, setResolution,
     resetTo<&Settings::resolution>},

    // kPlainThreshold is the driver's fixed threshold; any other value is a pattern of one cell.
    {ICAP_THRESHOLD, TWTY_FIX32, Shape::Range,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.min = 0;
         v.max = 255 * kMilli;
         v.step = kMilli;
         v.current = s.threshold * kMilli;
         return true;
     },
     [](const CapView& v, int32_t value, Settings& s, const host::ScannerOffer&) {
         int32_t taken = 0;
         Outcome outcome = nearest(v, value, taken);
         if (outcome.rc != TWRC_FAILURE) s.threshold = taken / kMilli;
         return outcome;
     },
     resetTo<&Settings::threshold>},

    // Follows the pixel type: 1 with BW, 8 with grey and each colour channel.
    {ICAP_BITDEPTH, TWTY_UINT16, Shape::List,
     [](const Settings& s, const host::ScannerOffer&, CapView& v) {
         v.items = {v.current = s.bitDepth()};
         return true;
     },
     onlyOffered, nullptr, true},

    // How the transfers lay pixels out, one way each: 0 is black, samples interleaved, the
    // first pixel of a bi-level byte in its top bit.
    {ICAP_PIXELFLAVOR, TWTY_UINT16, Shape::List,
     [](const Settings&, const host::ScannerOffer&, CapView& v) {
         v.items = {v.current = TWPF_CHOCOLATE};
         return true;
     },
     onlyOffered, nullptr},

    {ICAP_PLANARCHUNKY, TWTY_UINT16, Shape::List,
     [](const Settings&, const host::ScannerOffer&, CapView& v) {
         v.items = {v.current = TWPC_CHUNKY};
         return true;
     },
     onlyOffered, nullptr},

    {ICAP_BITORDER, TWTY_UINT16, Shape::List,
     [](const Settings&, const host::ScannerOffer&, CapView& v) {
         v.items = {v.current = TWBO_MSBFIRST};
         return true;
     },
     onlyOffered, nullptr},
};

const Row* find(UInt16 cap) {
    for (const Row& row : kRows)
        if (row.cap == cap) return &row;
    return nullptr;
}

// The capability as it stands; false when the source has no such capability.
bool describe(const Row& row, const Settings& s, const host::ScannerOffer& offer, CapView& v) {
    v = CapView{};
    v.itemType = row.itemType;
    v.shape = row.shape;
    if (!row.values(s, offer, v)) return false;
    if (row.defaultIsCurrent) {
        v.def = v.current;
    } else {
        CapView d;
        d.shape = row.shape;
        row.values(defaultSettings(offer), offer, d);
        v.def = d.current;
    }
    return true;
}

bool supportedValues(const Settings& s, const host::ScannerOffer& offer, CapView& v) {
    for (const Row& row : kRows) {
        CapView probe;
        if (row.cap == CAP_SUPPORTEDCAPS || row.values(s, offer, probe)) v.items.push_back(row.cap);
    }
    return true;
}

}  // namespace

Outcome negotiate(uint16_t msg, Capability& capability, Settings& settings, const host::ScannerOffer& offer) {
    if (msg == MSG_RESETALL) {
        settings = defaultSettings(offer);
        return {};
    }
    const Row* found = find(capability.cap);
    if (!found) return failure(TWCC_CAPUNSUPPORTED);
    const Row& row = *found;
    CapView v;
    if (!describe(row, settings, offer, v)) return failure(TWCC_CAPUNSUPPORTED);
    switch (msg) {
        case MSG_GET:
            return answer(capability, v, containerOf(row.shape), false);
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT:
            return answer(capability, v, row.shape == Shape::Array ? TWON_ARRAY : TWON_ONEVALUE,
                          msg == MSG_GETDEFAULT);
        case MSG_QUERYSUPPORT: {
            CapView q;
            q.itemType = TWTY_INT32;
            q.current = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | (row.set ? TWQC_SET | TWQC_RESET : 0);
            return answer(capability, q, TWON_ONEVALUE, false);
        }
        case MSG_RESET: {
            if (!row.set) return failure(TWCC_CAPBADOPERATION);
            if (row.reset) row.reset(settings, defaultSettings(offer));
            describe(row, settings, offer, v);
            return answer(capability, v, containerOf(row.shape), false);
        }
        case MSG_SET: {
            if (!row.set) return failure(TWCC_CAPBADOPERATION);
            int32_t value = 0;
            bool constrained = false;
            Outcome read = readSetValue(capability, v, value, constrained);
            if (read.rc != TWRC_SUCCESS) return read;
            Outcome outcome = row.set(v, value, settings, offer);
            if (outcome.rc == TWRC_SUCCESS && constrained) outcome.rc = TWRC_CHECKSTATUS;
            return outcome;
        }
        default:
            return failure(TWCC_CAPBADOPERATION);
    }
}

}  // namespace quillon::twain
