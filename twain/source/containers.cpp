/*
 * Turns a capability's values into the container handles an application reads, and reads the one
 * value back out of a container it sends. Going out, a view is sized, allocated and filled item by
 * item, and the new handle is placed in the capability. Coming in, the container kind picks where
 * the value sits, the handle's size is checked before each part is read, and a shared decoder
 * turns the bytes into the capability's scale. Both directions rest on the same item widths, so
 * these must agree with what is written. Nothing is kept between calls.
 */
#include "containers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "handles.h"

namespace quillon::twain {

namespace {

using namespace tw;

// This width is also the stride of item lists. Any type not listed counts as 2 bytes, not only the
// 16-bit ones.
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

// Narrowing through UInt16 keeps the upper half zero: an INT16 of -1 becomes 0x0000ffff, not
// 0xffffffff. This shows in a range, whose fields are a full 32 bits wide.
UInt32 encode(UInt16 type, int32_t value) {
    if (type == TWTY_FIX32) return fixBits(fixFromMilli(value));
    if (type == TWTY_INT16 || type == TWTY_UINT16 || type == TWTY_BOOL) return static_cast<UInt16>(value);
    return static_cast<UInt32>(value);
}

// For STR32 the value is an index into names and is not checked here, so it must already be in
// range.
void putItem(UInt8* at, const CapView& v, int32_t value) {
    if (v.itemType == TWTY_STR32) {
        char text[34] = {};
        // At most 33 characters are copied into a zeroed buffer, so a longer name is cut and still
        // ends in a zero.
        std::strncpy(text, v.names[static_cast<size_t>(value)].c_str(), sizeof text - 1);
        std::memcpy(at, text, sizeof text);
        return;
    }
    UInt32 bits = encode(v.itemType, value);
    // Copies only the item's own width: four bytes for a 16-bit item would spill into its
    // neighbour, or past the end of the handle at the last one.
    std::memcpy(at, &bits, itemSize(v.itemType));
}

// A value missing from the list gives 0, so the enumeration then points at its first item.
int32_t indexOf(const std::vector<int32_t>& items, int32_t value) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == value) return static_cast<int32_t>(i);
    return 0;
}

// A container in a new handle; null when there is no memory.
HGLOBAL build(const CapView& v, UInt16 conType, bool defaultValue) {
    // The defaultValue flag matters only for a one-value container; enumerations and ranges carry
    // both current and default, arrays neither.
    const size_t size = itemSize(v.itemType);
    HGLOBAL handle = nullptr;
    if (conType == TWON_ONEVALUE) {
        // The item field takes at least four bytes even for a 16-bit type; a STR32 extends it to
        // 34.
        handle = newHandle(offsetof(OneValue, item) + std::max<size_t>(size, 4));
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<OneValue*>(m.get());
        c->itemType = v.itemType;
        putItem(reinterpret_cast<UInt8*>(&c->item), v, defaultValue ? v.def : v.current);
    } else if (conType == TWON_ENUMERATION) {
        // Items are packed without gaps: three UINT16 items add 6 bytes to the header, three STR32
        // items 102.
        handle = newHandle(offsetof(Enumeration, itemList) + v.items.size() * size);
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<Enumeration*>(m.get());
        c->itemType = v.itemType;
        c->numItems = static_cast<UInt32>(v.items.size());
        // These are positions in the list, not values.
        c->currentIndex = static_cast<UInt32>(indexOf(v.items, v.current));
        c->defaultIndex = static_cast<UInt32>(indexOf(v.items, v.def));
        for (size_t i = 0; i < v.items.size(); ++i) putItem(c->itemList + i * size, v, v.items[i]);
    } else if (conType == TWON_RANGE) {
        handle = newHandle(sizeof(Range));
        Locked m(handle);
        if (!m.get()) return handle;
        auto* c = static_cast<Range*>(m.get());
        c->itemType = v.itemType;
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

// One item of the capability's own type, in its scale. False: not such an item.
bool decodeItem(const CapView& v, UInt16 type, const UInt8* at, size_t available, int32_t& value) {
    if (type != v.itemType || available < itemSize(type)) return false;
    if (type == TWTY_STR32) {
        // One byte more than the field, so that text filling all 34 bytes still ends in a zero.
        char text[35] = {};
        std::memcpy(text, at, 34);
        value = -1;  // a name the capability lacks: no value of its
        for (size_t i = 0; i < v.names.size(); ++i)
            if (v.names[i] == text) value = static_cast<int32_t>(i);
        return true;
    }
    // Zeroed first, since a 16-bit item fills only two of the four bytes.
    UInt32 bits = 0;
    std::memcpy(&bits, at, itemSize(type));
    switch (type) {
        case TWTY_FIX32:
            value = milliFromFix(fixFromBits(bits));
            return true;
        case TWTY_INT16:
            // Sign-extends: 0xffff is -1 here, but 65535 as UINT16.
            value = static_cast<int16_t>(bits & 0xffff);
            return true;
        case TWTY_UINT16:
        case TWTY_BOOL:
            value = static_cast<int32_t>(bits & 0xffff);
            return true;
        default:
            value = static_cast<int32_t>(bits);
            return true;
    }
}

}  // namespace

UInt16 containerOf(Shape shape) {
    switch (shape) {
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
    // On failure the capability is left as it came.
    if (!handle) return failure(TWCC_LOWMEMORY);
    capability.conType = conType;
    capability.container = handle;
    return {};
}

// Checks form only; whether the value is allowed is left to the caller, and value counts only on
// success.
Outcome readSetValue(const Capability& capability, const CapView& v, int32_t& value, bool& constrained) {
    constrained = false;
    if (!capability.container) return failure(TWCC_BADVALUE);
    Locked m(capability.container);
    if (!m.get()) return failure(TWCC_BADVALUE);
    const auto* bytes = static_cast<const UInt8*>(m.get());
    const size_t size = m.size();
    if (capability.conType == TWON_ONEVALUE && size >= offsetof(OneValue, item)) {
        const auto* c = static_cast<const OneValue*>(m.get());
        if (!decodeItem(v, c->itemType, bytes + offsetof(OneValue, item), size - offsetof(OneValue, item),
                        value))
            return failure(TWCC_BADVALUE);
        return {};
    }
    if (capability.conType == TWON_ENUMERATION && size >= offsetof(Enumeration, itemList)) {
        // The current item is taken; the source keeps no narrower list of its own.
        const auto* c = static_cast<const Enumeration*>(m.get());
        const size_t item = itemSize(c->itemType);
        // Formed in 64 bits: a hostile index must not wrap back inside the container.
        const std::uint64_t at = offsetof(Enumeration, itemList) + std::uint64_t{c->currentIndex} * item;
        // The size test must precede size - at, which is unsigned and would wrap. numItems alone
        // proves nothing about the handle: with UINT16 items, index 2 needs 6 bytes after the
        // header.
        if (c->currentIndex >= c->numItems || at + item > size ||
            !decodeItem(v, c->itemType, bytes + at, size - at, value))
            return failure(TWCC_BADVALUE);
        constrained = true;
        return {};
    }
    if (capability.conType == TWON_RANGE && size >= sizeof(Range)) {
        const auto* c = static_cast<const Range*>(m.get());
        // Only the current value is read; the range's limits and step are ignored.
        UInt32 current = c->currentValue;
        if (v.itemType == TWTY_STR32 ||
            !decodeItem(v, c->itemType, reinterpret_cast<const UInt8*>(&current), 4, value))
            return failure(TWCC_BADVALUE);
        constrained = true;
        return {};
    }
    // Arrays end here, as do handles too small for their container's header.
    return failure(TWCC_BADVALUE);
}

}  // namespace quillon::twain
