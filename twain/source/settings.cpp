/*
 * Answers TWAIN capability and image layout messages from one Settings object and the scanner's
 * offer. For a capability, negotiate has describe build a fresh CapView from both; build turns
 * that view into a container for reads, while setFromContainer decodes the application's container
 * and lets apply check and store the value. Between those steps a value stays in the capability's
 * own scale, and only describe and apply convert it to or from what Settings holds. The frame
 * takes a separate path through imageLayout, and is kept in thousandths of an inch whatever unit
 * is current.
 */
#include "settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handles.h"

namespace quillon::twain {

namespace {

using namespace tw;

// Values of FIX32 capabilities are kept in thousandths.
constexpr int32_t kMilli = 1000;

// How a capability's values are organised, which decides the container MSG_GET answers with and
// whether nearest works from min and step or from the items.
enum class Shape { List, Range, Single, Array };

// A snapshot of one capability, taken before a message is carried out; it does not follow later
// changes to Settings. FIX32 numbers are in thousandths, so 300 dpi is held as 300000, and other
// numeric types are held as they are.
struct CapView {
    UInt16 itemType = TWTY_UINT16;
    Shape shape = Shape::Single;
    std::vector<int32_t> items;  // List, Array; for STR32 the indices into names
    int32_t min = 0, max = 0, step = 1;
    int32_t current = 0, def = 0;
    bool settable = false;
    std::vector<std::string> names;
};

// The candidates for CAP_SUPPORTEDCAPS. A capability added here also needs a case in describe, and
// in apply and resetOne if it can be set and is kept in Settings.
constexpr UInt16 kSupportedCaps[] = {
    CAP_XFERCOUNT,     ICAP_COMPRESSION,   ICAP_PIXELTYPE,      ICAP_UNITS,        ICAP_XFERMECH,
    CAP_SUPPORTEDCAPS, CAP_INDICATORS,     CAP_UICONTROLLABLE,  ICAP_BRIGHTNESS,   ICAP_CONTRAST,
    ICAP_HALFTONES,    ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT, ICAP_XRESOLUTION,  ICAP_YRESOLUTION,
    ICAP_THRESHOLD,    ICAP_BITDEPTH,      ICAP_PIXELFLAVOR,    ICAP_PLANARCHUNKY, ICAP_BITORDER,
};

// TWAIN's brightness and contrast run from -1000 to 1000; the scanner's lists are shorter.
int32_t scaleOf(const ValueList& list) {
    // The larger end of the list sets a whole factor. A list from -3 to 3 gives 1000 / 3 = 333, so
    // the application sees -999 to 999. An extent of 0 would divide by zero and one of 1000 or
    // more needs no stretching, so both give 1.
    int32_t extent = std::max(std::abs(list.first), std::abs(list.last));
    return extent > 0 && extent < 1000 ? 1000 / extent : 1;
}

std::string halftoneName(const ScannerOffer& offer, size_t i) {
    char name[34];
    // Pattern 3 with side 4 reads "Pattern 3 (4x4)". The application sends this text back to
    // choose the pattern and decodeValue compares it whole, so both directions must use the same
    // wording.
    std::snprintf(name, sizeof name, "Pattern %u (%ux%u)", offer.halftones[i], offer.halftoneSides[i],
                  offer.halftoneSides[i]);
    return name;
}

// Fills v for one capability and returns false if this scanner does not have it. The items are
// appended, so v must be a new CapView. A case that sets no shape or type leaves CapView's own, a
// single UINT16.
bool describe(UInt16 cap, const Settings& s, const ScannerOffer& offer, CapView& v) {
    const Settings d = defaultSettings(offer);
    switch (cap) {
        case CAP_XFERCOUNT:
            v.itemType = TWTY_INT16;
            v.current = s.xferCount;
            v.def = d.xferCount;
            v.settable = true;
            return true;
        case ICAP_COMPRESSION:
            v.shape = Shape::List;
            v.items = {TWCP_NONE};
            v.settable = true;
            return true;
        // How the pixels are laid out, one way each: 0 is black, samples interleaved, the
        // first pixel of a bi-level byte in its top bit.
        case ICAP_PIXELFLAVOR:
        case ICAP_PLANARCHUNKY:
        case ICAP_BITORDER:
            v.shape = Shape::List;
            v.current = v.def = cap == ICAP_BITORDER      ? TWBO_MSBFIRST
                                : cap == ICAP_PIXELFLAVOR ? TWPF_CHOCOLATE
                                                          : TWPC_CHUNKY;
            // With one item on offer, a set of that value succeeds and stores nothing, while
            // another value is refused by apply.
            v.items = {v.current};
            v.settable = true;
            return true;
        case ICAP_PIXELTYPE:
            v.shape = Shape::List;
            v.items = {TWPT_BW, TWPT_GRAY};
            if (offer.colour) v.items.push_back(TWPT_RGB);
            v.current = s.pixelType;
            v.def = d.pixelType;
            v.settable = true;
            return true;
        case ICAP_BITDEPTH:
            v.shape = Shape::List;
            // The depth follows from the pixel type, 1 for bi-level and 8 otherwise, so it changes
            // when ICAP_PIXELTYPE is set and cannot be chosen by itself.
            v.items = {s.bitDepth()};
            v.current = s.bitDepth();
            v.def = s.bitDepth();
            v.settable = true;
            return true;
        case ICAP_UNITS:
            v.shape = Shape::List;
            v.items = {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS,      TWUN_POINTS,
                       TWUN_TWIPS,  TWUN_PIXELS,      TWUN_MILLIMETERS};
            v.current = s.units;
            v.def = d.units;
            v.settable = true;
            return true;
        case ICAP_XFERMECH:
            v.shape = Shape::List;
            v.items = {TWSX_NATIVE, TWSX_MEMORY};
            v.current = s.xferMech;
            v.def = d.xferMech;
            v.settable = true;
            return true;
        case CAP_SUPPORTEDCAPS:
            v.shape = Shape::Array;
            for (UInt16 c : kSupportedCaps) {
                // These three tests match the cases where describe returns false, so the list does
                // not name a capability that a later message would find unsupported.
                if (c == ICAP_HALFTONES && offer.halftones.empty()) continue;
                if (c == ICAP_BRIGHTNESS && !offer.brightness.present()) continue;
                if (c == ICAP_CONTRAST && !offer.contrast.present()) continue;
                v.items.push_back(c);
            }
            return true;
        case CAP_INDICATORS:
            v.itemType = TWTY_BOOL;
            v.current = s.indicators;
            v.def = d.indicators;
            v.settable = true;
            return true;
        case CAP_UICONTROLLABLE:
            v.itemType = TWTY_BOOL;
            v.current = v.def = 1;
            return true;
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST: {
            const ValueList& list = cap == ICAP_BRIGHTNESS ? offer.brightness : offer.contrast;
            if (!list.present()) return false;
            // One step of the scanner's list in thousandths of a TWAIN unit. For a list from -3 to
            // 3 it is 333 * 1000 = 333000, giving a range from -999000 to 999000; apply divides by
            // the same product to get back to the scanner's value.
            int32_t scale = scaleOf(list) * kMilli;
            v.itemType = TWTY_FIX32;
            v.shape = Shape::Range;
            v.min = list.first * scale;
            v.max = list.last * scale;
            v.step = list.step * scale;
            v.current = (cap == ICAP_BRIGHTNESS ? s.brightness : s.contrast) * scale;
            v.def = 0;
            v.settable = true;
            return true;
        }
        case ICAP_HALFTONES:
            if (offer.halftones.empty()) return false;
            v.itemType = TWTY_STR32;
            v.shape = Shape::List;
            // "None" takes item 0, so item n stands for pattern n - 1 of the offer and Settings'
            // -1 becomes 0. apply takes the 1 off again.
            v.names.push_back("None");
            for (size_t i = 0; i < offer.halftones.size(); ++i) v.names.push_back(halftoneName(offer, i));
            for (size_t i = 0; i < v.names.size(); ++i) v.items.push_back(static_cast<int32_t>(i));
            v.current = s.halftone + 1;
            v.def = 0;
            v.settable = true;
            return true;
        case ICAP_PHYSICALWIDTH:
        case ICAP_PHYSICALHEIGHT:
            v.itemType = TWTY_FIX32;
            // The bed is stored in thousandths of an inch but reported in the current unit. In
            // pixels the answer also depends on the resolution: 8500 at 300 dpi gives 2550000,
            // which is 2550 pixels.
            v.current = v.def = static_cast<int32_t>(
                toUnits(cap == ICAP_PHYSICALWIDTH ? offer.maxWidth : offer.maxHeight, s.units, s.resolution));
            return true;
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            v.itemType = TWTY_FIX32;
            v.shape = Shape::List;
            for (uint16_t r : offer.resolutions) v.items.push_back(r * kMilli);
            // Both axes read and write the one resolution in Settings, so setting either of them
            // changes the other too.
            v.current = s.resolution * kMilli;
            v.def = d.resolution * kMilli;
            v.settable = true;
            return true;
        case ICAP_THRESHOLD:
            v.itemType = TWTY_FIX32;
            v.shape = Shape::Range;
            v.min = 0;
            v.max = 255 * kMilli;
            v.step = kMilli;
            v.current = s.threshold * kMilli;
            v.def = d.threshold * kMilli;
            v.settable = true;
            return true;
        default:
            return false;
    }
}

// The bytes one item takes in a container, used both as the stride of a list and as the number of
// bytes copied. A STR32 takes its full 34 bytes however short the text is.
size_t itemSize(UInt16 type) {
    switch (type) {
        case TWTY_INT32:
        case TWTY_UINT32:
        case TWTY_FIX32:
            return 4;
        case TWTY_STR32:
            return 34;
        default:
            return 2;
    }
}

// Gives the 32 bits that a container field holds. A 16-bit type is cut to its low half first, so
// an INT16 of -1 becomes 0x0000ffff and not 0xffffffff.
UInt32 encode(UInt16 type, int32_t value) {
    if (type == TWTY_FIX32) return fixBits(fixFromMilli(value));
    if (type == TWTY_INT16 || type == TWTY_UINT16 || type == TWTY_BOOL) return static_cast<UInt16>(value);
    return static_cast<UInt32>(value);
}

void putItem(UInt8* at, const CapView& v, int32_t value) {
    if (v.itemType == TWTY_STR32) {
        char text[34] = {};
        // Here value is an index into names. Copying at most 33 characters into a zeroed buffer
        // keeps the last byte zero, and all 34 bytes are then written so that nothing undefined
        // follows the text.
        std::strncpy(text, v.names[static_cast<size_t>(value)].c_str(), sizeof text - 1);
        std::memcpy(at, text, sizeof text);
        return;
    }
    UInt32 bits = encode(v.itemType, value);
    // Copies the first itemSize bytes of the 32, which on a little-endian machine are the low
    // ones, where encode has put a 16-bit value.
    std::memcpy(at, &bits, itemSize(v.itemType));
}

// Turns a value into the position that an enumeration reports. A value that is not among the items
// gives 0, so the container then names its first item as current or default.
int32_t indexOf(const std::vector<int32_t>& items, int32_t value) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == value) return static_cast<int32_t>(i);
    return 0;
}

// A container in a new handle; null when there is no memory.
HGLOBAL build(const CapView& v, UInt16 conType, bool defaultValue) {
    const size_t size = itemSize(v.itemType);
    HGLOBAL handle = nullptr;
    if (conType == TWON_ONEVALUE) {
        // The item field takes at least 4 bytes even for a 16-bit type; a STR32 makes the
        // container longer to hold its 34.
        handle = newHandle(offsetof(OneValue, item) + std::max<size_t>(size, 4));
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<OneValue*>(m.get());
        c->itemType = v.itemType;
        putItem(reinterpret_cast<UInt8*>(&c->item), v, defaultValue ? v.def : v.current);
    } else if (conType == TWON_ENUMERATION) {
        handle = newHandle(offsetof(Enumeration, itemList) + v.items.size() * size);
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<Enumeration*>(m.get());
        c->itemType = v.itemType;
        c->numItems = static_cast<UInt32>(v.items.size());
        c->currentIndex = static_cast<UInt32>(indexOf(v.items, v.current));
        c->defaultIndex = static_cast<UInt32>(indexOf(v.items, v.def));
        // The items lie end to end with no padding, so each offset is the index times the item
        // size; the fourth STR32 starts at 3 * 34 = 102.
        for (size_t i = 0; i < v.items.size(); ++i) putItem(c->itemList + i * size, v, v.items[i]);
    } else if (conType == TWON_RANGE) {
        handle = newHandle(sizeof(Range));
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<Range*>(m.get());
        c->itemType = v.itemType;
        // Range fields are 32 bits wide whatever the item type, so encode's result is stored whole
        // and not copied by item size.
        c->minValue = encode(v.itemType, v.min);
        c->maxValue = encode(v.itemType, v.max);
        c->stepSize = encode(v.itemType, v.step);
        c->defaultValue = encode(v.itemType, v.def);
        c->currentValue = encode(v.itemType, v.current);
    } else {
        handle = newHandle(offsetof(Array, itemList) + v.items.size() * size);
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<Array*>(m.get());
        c->itemType = v.itemType;
        c->numItems = static_cast<UInt32>(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i) putItem(c->itemList + i * size, v, v.items[i]);
    }
    return handle;
}

// The container for MSG_GET, which shows all the choices. MSG_GETCURRENT and MSG_GETDEFAULT do not
// use it except for arrays, where both agree on TWON_ARRAY.
UInt16 getContainer(const CapView& v) {
    switch (v.shape) {
        case Shape::List:
            return TWON_ENUMERATION;
        case Shape::Range:
            return TWON_RANGE;
        case Shape::Array:
            return TWON_ARRAY;
        default:
            return TWON_ONEVALUE;
    }
}

Outcome answer(Capability& capability, const CapView& v, UInt16 conType, bool defaultValue) {
    HGLOBAL handle = build(v, conType, defaultValue);
    // The capability is written only once there is a handle, so after a failure its conType and
    // container are still the application's. On success the handle passes to the application,
    // which frees it under TWAIN's rules.
    if (!handle) return failure(TWCC_LOWMEMORY);
    capability.conType = conType;
    capability.container = handle;
    return {};
}

bool isInteger(UInt16 type) {
    return type == TWTY_INT16 || type == TWTY_UINT16 || type == TWTY_BOOL || type == TWTY_INT32 ||
           type == TWTY_UINT32 || type == 0 /* INT8 */ || type == 3 /* UINT8 */;
}

// Widens by the type the application named, not the capability's. The bits 0xffff are -1 as an
// INT16 but 65535 as a UINT16, so only the signed form reaches CAP_XFERCOUNT as "all images"; the
// other is refused there as too large.
int32_t decodeInteger(UInt16 type, UInt32 bits) {
    switch (type) {
        case TWTY_INT16:
            return static_cast<int16_t>(bits & 0xffff);
        case TWTY_UINT16:
        case TWTY_BOOL:
            return static_cast<int32_t>(bits & 0xffff);
        case 0:
            return static_cast<int8_t>(bits & 0xff);
        case 3:
            return static_cast<int32_t>(bits & 0xff);
        default:
            return static_cast<int32_t>(bits);
    }
}

// One value of the application's, in the capability's own scale. False: not a value of this
// capability's type.
bool decodeValue(const CapView& v, UInt16 type, const UInt8* at, size_t available, int32_t& value) {
    if (v.itemType == TWTY_STR32) {
        if (type != TWTY_STR32 || available < 34) return false;
        // One byte longer than a STR32 and zeroed, so the text ends even if the application filled
        // all 34 bytes.
        char text[35] = {};
        std::memcpy(text, at, 34);
        for (size_t i = 0; i < v.names.size(); ++i)
            if (v.names[i] == text) {
                value = static_cast<int32_t>(i);
                return true;
            }
        // An unknown name is still a string, so decoding succeeds with -1, an index no name has,
        // and apply turns it down as a bad value.
        value = -1;
        return true;
    }
    UInt32 bits = 0;
    size_t size = itemSize(type);
    // Strings and frames are no numbers, and the length test keeps the copy below inside the
    // application's container. Since bits starts at zero, a 16-bit item leaves its upper half
    // clear.
    if (type == TWTY_STR32 || type == TWTY_FRAME || available < size) return false;
    std::memcpy(&bits, at, size);
    if (v.itemType == TWTY_FIX32) {
        if (type == TWTY_FIX32)
            value = milliFromFix(fixFromBits(bits));
        else if (isInteger(type))
            value = decodeInteger(type, bits) * kMilli;
        else
            return false;
        return true;
    }
    if (type == TWTY_FIX32) {
        int32_t milli = milliFromFix(fixFromBits(bits));
        // Rounds to the nearest whole number, halves away from zero: 1.5 arrives as 1500 and gives
        // 2000 / 1000 = 2, and -1.5 gives -2. Without the signed half, negative values would round
        // differently from positive ones.
        value = (milli + (milli >= 0 ? kMilli / 2 : -kMilli / 2)) / kMilli;
        return true;
    }
    if (!isInteger(type)) return false;
    value = decodeInteger(type, bits);
    return true;
}

// The nearest value of a range or list; exact tells whether it is the value itself.
int32_t nearest(const CapView& v, int32_t value, bool& exact) {
    int32_t best = value;
    if (v.shape == Shape::Range) {
        // Adding half a step before dividing rounds to the nearest one. For a scanner list from -3
        // to 3, a request for 500 is (500000 + 999000 + 166500) / 333000 = 5 steps from -999000,
        // which is 666000. The division cuts towards zero, so value must not lie below min; apply
        // checks that first.
        int64_t steps = (static_cast<int64_t>(value) - v.min + v.step / 2) / v.step;
        best = static_cast<int32_t>(v.min + steps * v.step);
        if (best > v.max) best = v.max;
    } else {
        // -1 marks that no item has been looked at yet. Only a strictly smaller distance replaces
        // the best, so a tie keeps the earlier item: 450 dpi between 300 and 600 gives 300.
        int64_t distance = -1;
        for (int32_t item : v.items) {
            int64_t d = std::llabs(static_cast<int64_t>(item) - value);
            if (distance < 0 || d < distance) {
                distance = d;
                best = item;
            }
        }
    }
    exact = best == value;
    return best;
}

// Puts a value into the settings; the value is of the capability's scale.
Outcome apply(UInt16 cap, const CapView& v, int32_t value, Settings& s, const ScannerOffer& offer) {
    // True if x is one of the listed items. List capabilities without a meaningful nearest value,
    // such as units, need such an exact match.
    auto member = [&](int32_t x) {
        for (int32_t item : v.items)
            if (item == x) return true;
        return false;
    };
    switch (cap) {
        case CAP_XFERCOUNT:
            // -1 asks for all images and 0 is refused. The upper limit is the largest value the
            // int16_t in Settings can hold, so the cast below loses nothing.
            if (value != -1 && (value < 1 || value > 32767)) return failure(TWCC_BADVALUE);
            s.xferCount = static_cast<int16_t>(value);
            return {};
        case CAP_INDICATORS:
            s.indicators = value != 0;
            return {};
        case ICAP_COMPRESSION:
        case ICAP_BITDEPTH:
        case ICAP_PIXELFLAVOR:
        case ICAP_PLANARCHUNKY:
        case ICAP_BITORDER:
            // These have one possible value at a time, so there is nothing to store.
            return member(value) ? Outcome{} : failure(TWCC_BADVALUE);
        case ICAP_PIXELTYPE:
            if (!member(value)) return failure(TWCC_BADVALUE);
            s.pixelType = static_cast<uint16_t>(value);
            return {};
        case ICAP_UNITS:
            if (!member(value)) return failure(TWCC_BADVALUE);
            s.units = static_cast<uint16_t>(value);
            return {};
        case ICAP_XFERMECH:
            if (!member(value)) return failure(TWCC_BADVALUE);
            s.xferMech = static_cast<uint16_t>(value);
            return {};
        case ICAP_HALFTONES:
            // Catches the -1 that decodeValue gives for an unknown name. Larger values come from
            // its search through the names, so they are within the list.
            if (value < 0) return failure(TWCC_BADVALUE);
            s.halftone = value - 1;
            return {};
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
        case ICAP_BRIGHTNESS:
        case ICAP_CONTRAST:
        case ICAP_THRESHOLD: {
            // A value within the offer is taken at its nearest; one outside it is refused.
            int32_t low = v.shape == Shape::Range ? v.min : v.items.front();
            int32_t high = v.shape == Shape::Range ? v.max : v.items.back();
            // For a list, low and high are its first and last items, which relies on the
            // resolutions rising. This test comes before nearest, which would otherwise pull a far
            // value to the end of the offer instead of refusing it.
            if (value < low || value > high) return failure(TWCC_BADVALUE);
            bool exact = true;
            // The value taken lies on a step or item, so the divisions below leave no remainder: a
            // brightness of 666000 over 333000 is stored as 2.
            int32_t taken = nearest(v, value, exact);
            if (cap == ICAP_XRESOLUTION || cap == ICAP_YRESOLUTION)
                s.resolution = static_cast<uint16_t>(taken / kMilli);
            else if (cap == ICAP_THRESHOLD)
                s.threshold = taken / kMilli;
            else if (cap == ICAP_BRIGHTNESS)
                s.brightness = taken / (scaleOf(offer.brightness) * kMilli);
            else
                s.contrast = taken / (scaleOf(offer.contrast) * kMilli);
            // TWRC_CHECKSTATUS tells the application that the setting was made but differs from
            // its request, so it should read the value back.
            return exact ? Outcome{} : Outcome{TWRC_CHECKSTATUS, TWCC_SUCCESS};
        }
        default:
            return failure(TWCC_CAPBADOPERATION);
    }
}

// Puts back the default of one capability and leaves the others alone, except that the two
// resolutions share a field. The frame is no capability here; imageLayout resets it.
void resetOne(UInt16 cap, Settings& s, const ScannerOffer& offer) {
    const Settings d = defaultSettings(offer);
    switch (cap) {
        case CAP_XFERCOUNT:
            s.xferCount = d.xferCount;
            break;
        case CAP_INDICATORS:
            s.indicators = d.indicators;
            break;
        case ICAP_PIXELTYPE:
            s.pixelType = d.pixelType;
            break;
        case ICAP_UNITS:
            s.units = d.units;
            break;
        case ICAP_XFERMECH:
            s.xferMech = d.xferMech;
            break;
        case ICAP_HALFTONES:
            s.halftone = d.halftone;
            break;
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            s.resolution = d.resolution;
            break;
        case ICAP_BRIGHTNESS:
            s.brightness = d.brightness;
            break;
        case ICAP_CONTRAST:
            s.contrast = d.contrast;
            break;
        case ICAP_THRESHOLD:
            s.threshold = d.threshold;
            break;
        // Settable capabilities with one possible value end up here, since Settings keeps nothing
        // for them to put back.
        default:
            break;
    }
}

Outcome setFromContainer(Capability& capability, const CapView& v, Settings& s, const ScannerOffer& offer) {
    if (!capability.container) return failure(TWCC_BADVALUE);
    Locked m(capability.container);
    if (!m.get()) return failure(TWCC_BADVALUE);
    const auto* bytes = static_cast<const UInt8*>(m.get());
    const size_t size = m.size();
    int32_t value = 0;
    bool constrained = false;
    if (capability.conType == TWON_ONEVALUE && size >= offsetof(OneValue, item)) {
        const auto* c = static_cast<const OneValue*>(m.get());
        // decodeValue gets the bytes left after the container's header, so a container too short
        // for its stated type is refused.
        if (!decodeValue(v, c->itemType, bytes + offsetof(OneValue, item), size - offsetof(OneValue, item),
                         value))
            return failure(TWCC_BADVALUE);
    } else if (capability.conType == TWON_ENUMERATION && size >= offsetof(Enumeration, itemList)) {
        // The current item is taken; the source keeps no narrower list of its own.
        const auto* c = static_cast<const Enumeration*>(m.get());
        size_t item = itemSize(c->itemType);
        // Formed in 64 bits: a hostile index must not wrap back inside the container.
        const std::uint64_t at = offsetof(Enumeration, itemList) + std::uint64_t{c->currentIndex} * item;
        // The tests must stay in this order: only when the whole item is known to lie within the
        // container is size - at free of wrapping and the item read.
        if (c->currentIndex >= c->numItems || at + item > size ||
            !decodeValue(v, c->itemType, bytes + at, size - at, value))
            return failure(TWCC_BADVALUE);
        constrained = true;
    } else if (capability.conType == TWON_RANGE && size >= sizeof(Range)) {
        const auto* c = static_cast<const Range*>(m.get());
        // A range field always holds 4 bytes, and that is the length passed on, so a range that
        // claims STR32 items is refused by decodeValue.
        UInt32 current = c->currentValue;
        if (!decodeValue(v, c->itemType, reinterpret_cast<const UInt8*>(&current), 4, value))
            return failure(TWCC_BADVALUE);
        constrained = true;
    } else {
        return failure(TWCC_BADVALUE);
    }
    Outcome outcome = apply(capability.cap, v, value, s, offer);
    // The application also asked to narrow the choices, which is not done, so a plain success
    // becomes TWRC_CHECKSTATUS. Failures keep their code.
    if (outcome.rc == TWRC_SUCCESS && constrained) outcome.rc = TWRC_CHECKSTATUS;
    return outcome;
}

}  // namespace

// The frame covers the whole bed and the resolution is that of the driver's default scan; the
// remaining fields keep the initial values that Settings gives them.
Settings defaultSettings(const ScannerOffer& offer) {
    Settings s;
    s.resolution = offer.baseResolution;
    s.right = offer.maxWidth;
    s.bottom = offer.maxHeight;
    return s;
}

// Input and result are both in thousandths, so only the ratio of the units counts: 1000, one inch,
// gives 2540 for centimetres, 25400 for millimetres and 72000 for points. The metric cases add
// half the divisor to round, which is right for lengths that are not negative; the others are
// whole multiples and need no rounding.
int64_t toUnits(int64_t t, uint16_t units, uint16_t resolution) {
    switch (units) {
        case TWUN_CENTIMETERS:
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
    // Rounds to the nearest whole, halves away from zero, for either sign, because a frame from
    // the application may start left of or above the bed. For 25.4 mm it is (254000 + 127) / 254 =
    // 1000, one inch.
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
            // Without a resolution a pixel has no length, and the division would be by zero.
            return resolution ? divide(u, resolution) : 0;
        default:
            return u;
    }
}

Outcome negotiate(uint16_t msg, Capability& capability, Settings& settings, const ScannerOffer& offer,
                  bool setsAllowed) {
    // Handled before describe, because this message concerns all the settings and the capability
    // named with it does not matter. The frame goes back to the whole bed too.
    if (msg == MSG_RESETALL) {
        if (!setsAllowed) return failure(TWCC_SEQERROR);
        settings = Settings{defaultSettings(offer)};
        return {};
    }
    CapView v;
    if (!describe(capability.cap, settings, offer, v)) return failure(TWCC_CAPUNSUPPORTED);
    switch (msg) {
        case MSG_GET:
            return answer(capability, v, getContainer(v), false);
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT:
            // A single value is enough for these two, whatever the shape; an array has no current
            // item, so it is sent whole for both.
            return answer(capability, v, v.shape == Shape::Array ? TWON_ARRAY : TWON_ONEVALUE,
                          msg == MSG_GETDEFAULT);
        case MSG_QUERYSUPPORT: {
            CapView q;
            q.itemType = TWTY_INT32;
            // The answer is itself a one-value container holding a set of bits. Setting and
            // resetting go together: a capability that allows one allows the other.
            q.current =
                TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | (v.settable ? TWQC_SET | TWQC_RESET : 0);
            return answer(capability, q, TWON_ONEVALUE, false);
        }
        case MSG_SET:
        case MSG_RESET: {
            // Tested before the state, so a read-only capability gives the same condition code
            // whether or not sets are allowed.
            if (!v.settable) return failure(TWCC_CAPBADOPERATION);
            if (!setsAllowed) return failure(TWCC_SEQERROR);
            if (msg == MSG_RESET) {
                resetOne(capability.cap, settings, offer);
                // v was filled before the reset and still has the old current value. A new view is
                // needed because describe appends its items, and reusing v would list them twice.
                CapView after;
                describe(capability.cap, settings, offer, after);
                return answer(capability, after, getContainer(after), false);
            }
            return setFromContainer(capability, v, settings, offer);
        }
        default:
            return failure(TWCC_CAPBADOPERATION);
    }
}

Outcome imageLayout(uint16_t msg, ImageLayout& layout, Settings& s, const ScannerOffer& offer,
                    bool setsAllowed) {
    // Writes a frame in the unit and resolution of s, even when from holds the defaults, so that
    // MSG_GETDEFAULT answers in the unit the application has chosen.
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
            if (!setsAllowed) return failure(TWCC_SEQERROR);
            const Settings d = defaultSettings(offer);
            // Only the four edges go back; unit, resolution and the other settings stay as
            // negotiated.
            s.left = d.left, s.top = d.top, s.right = d.right, s.bottom = d.bottom;
            fill(s);
            return {};
        }
        case MSG_SET: {
            if (!setsAllowed) return failure(TWCC_SEQERROR);
            // The edges are stored in thousandths of an inch, so a later change of unit or
            // resolution alters how the frame is reported but not the area it covers.
            auto inch = [&](Fix32 f) { return fromUnits(milliFromFix(f), s.units, s.resolution); };
            int64_t left = inch(layout.frame.left), top = inch(layout.frame.top);
            int64_t right = inch(layout.frame.right), bottom = inch(layout.frame.bottom);
            // A frame reaching beyond the bed is cut to it; one with nothing left is refused.
            bool cut = left < 0 || top < 0 || right > offer.maxWidth || bottom > offer.maxHeight;
            left = std::max<int64_t>(left, 0);
            top = std::max<int64_t>(top, 0);
            right = std::min<int64_t>(right, offer.maxWidth);
            bottom = std::min<int64_t>(bottom, offer.maxHeight);
            // Tested after the cut, so a frame lying wholly off the bed is refused as well as an
            // empty or reversed one. Nothing has been stored yet, and the earlier frame stays in
            // force.
            if (right <= left || bottom <= top) return failure(TWCC_BADVALUE);
            s.left = static_cast<int32_t>(left);
            s.top = static_cast<int32_t>(top);
            s.right = static_cast<int32_t>(right);
            s.bottom = static_cast<int32_t>(bottom);
            if (!cut) return {};
            // Shows the application the frame really kept. On a bed 8500 wide, a right edge of 9
            // inches arrives as 9000, is cut to 8500 and goes back as 8.5 with TWRC_CHECKSTATUS.
            fill(s);
            return {TWRC_CHECKSTATUS, TWCC_SUCCESS};
        }
        default:
            return failure(TWCC_BADPROTOCOL);
    }
}

}  // namespace quillon::twain
