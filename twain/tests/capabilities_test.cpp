// The capabilities as an application negotiates them: each one's containers, its round trip
// through set and reset, and sets whose container holds items of another type.
#include <algorithm>
#include <set>

#include "source_fixture.h"

namespace quillon::twain::testing {
namespace {

using namespace tw;

// What the tests expect of one capability. settable stands for both MSG_SET and MSG_RESET.
struct Documented {
    UInt16 cap;
    UInt16 itemType;
    UInt16 getContainer;  // of MSG_GET
    bool settable;
};

// As docs/twain.md's table of capabilities gives them.
const Documented kDocumented[] = {
    {ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, true},
    {ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, true},
    {ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, false},
    {ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, false},
    {ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, true},
    {ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, true},
    {ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, true},
    {ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, true},
    {ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, true},
    {CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, true},
    {CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, true},
    {CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, false},
    {CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, false},
};

// A container begins with its 16-bit item type. One too short to hold it gives 0xffff, which no
// row of the table has, so the comparison fails without reading past the end.
UInt16 itemTypeOf(const std::vector<uint8_t>& container) {
    UInt16 type = 0xffff;
    if (container.size() >= 2) std::memcpy(&type, container.data(), 2);
    return type;
}

// Opens the source before each test, since capabilities are negotiated in state 4. A failed open
// is fatal in SetUp, so the test's body does not run.
class Capabilities : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        ASSERT_EQ(open(), kSuccess);
    }
};

// Compares the two lists as sets: a missing or an extra capability fails the test, while order and
// repeats do not matter.
TEST_F(Capabilities, TheSupportedListIsTheDocumentedOne) {
    UInt16 conType = 0;
    std::vector<uint8_t> list = get(CAP_SUPPORTEDCAPS, MSG_GET, &conType);
    ASSERT_EQ(conType, TWON_ARRAY);
    ASSERT_GE(list.size(), offsetof(Array, itemList));
    UInt32 n = 0;
    std::memcpy(&n, list.data() + offsetof(Array, numItems), 4);
    // The list has to hold as many 16-bit items as it claims; otherwise the test stops here,
    // before the loop reads past its end.
    ASSERT_GE(list.size(), offsetof(Array, itemList) + 2 * n);
    std::set<UInt16> listed, documented;
    for (UInt32 i = 0; i < n; ++i) {
        UInt16 cap;
        std::memcpy(&cap, list.data() + offsetof(Array, itemList) + 2 * i, 2);
        listed.insert(cap);
    }
    for (const Documented& d : kDocumented) documented.insert(d.cap);
    EXPECT_EQ(listed, documented);
}

// Each capability's containers carry its own item type; what MSG_GETCURRENT gives, MSG_SET
// takes back unchanged; MSG_RESET gives back MSG_GETDEFAULT's value.
TEST_F(Capabilities, EachOneRoundTripsThroughItsContainers) {
    for (const Documented& d : kDocumented) {
        // Adds the capability's number to each failure in this pass, as the checks below are
        // shared by all rows.
        SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << d.cap);
        UInt16 conType = 0;
        std::vector<uint8_t> all = get(d.cap, MSG_GET, &conType);
        EXPECT_EQ(conType, d.getContainer);
        EXPECT_EQ(itemTypeOf(all), d.itemType);
        // MSG_GET may list many values, but the current and default ones come as a single value;
        // only an array capability keeps its array.
        const UInt16 oneOf = d.getContainer == TWON_ARRAY ? TWON_ARRAY : TWON_ONEVALUE;
        std::vector<uint8_t> now = get(d.cap, MSG_GETCURRENT, &conType);
        EXPECT_EQ(conType, oneOf);
        EXPECT_EQ(itemTypeOf(now), d.itemType);
        std::vector<uint8_t> byDefault = get(d.cap, MSG_GETDEFAULT, &conType);
        EXPECT_EQ(conType, oneOf);

        std::vector<uint8_t> query = get(d.cap, MSG_QUERYSUPPORT);
        Int32 support = 0;
        // The support flags are the 32-bit item that follows the 16-bit item type, hence offset 2
        // and at least 6 bytes. A shorter answer leaves 0, which fails for a settable capability.
        if (query.size() >= 6) std::memcpy(&support, query.data() + 2, 4);
        EXPECT_EQ((support & TWQC_SET) != 0, d.settable);
        EXPECT_EQ((support & TWQC_RESET) != 0, d.settable);

        if (!d.settable) {
            // Even its own current value is refused for a read-only capability, so the refusal
            // comes from the operation and not from the value.
            EXPECT_EQ(setCap(d.cap, oneOf, containerOf(now.data(), now.size())),
                      failed(TWCC_CAPBADOPERATION));
            continue;
        }
        EXPECT_EQ(setCap(d.cap, TWON_ONEVALUE, containerOf(now.data(), now.size())), kSuccess);
        // Compares whole containers byte for byte, so the item type is checked along with the
        // value.
        EXPECT_EQ(get(d.cap, MSG_GETCURRENT), now);
        // Goes in without a container. If the reset gives one back, it belongs to the caller, who
        // frees it below.
        Capability reset{d.cap, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(ask(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &reset), kSuccess);
        if (reset.container) GlobalFree(reset.container);
        EXPECT_EQ(get(d.cap, MSG_GETCURRENT), byDefault);
    }
}

// One set that has to be refused: the capability, the container's kind and its raw bytes. name
// only labels failures.
struct WrongType {
    const char* name;
    UInt16 cap;
    UInt16 conType;
    std::vector<uint8_t> container;
};

// Takes the block's bytes as they lie in memory, so T has to be plain data already in the
// container's layout.
template <typename T>
std::vector<uint8_t> bytesOf(const T& block) {
    const auto* p = reinterpret_cast<const uint8_t*>(&block);
    return {p, p + sizeof block};
}

std::vector<uint8_t> one(UInt16 type, UInt32 item) { return bytesOf(OneValue{type, item}); }

#pragma pack(push, 2)
// An enumeration with a single item. Packing to 2 bytes puts numItems at offset 2 and item at
// offset 14; natural alignment would insert two bytes after itemType and shift every later field.
struct OneItemList {
    UInt16 itemType;
    UInt32 numItems, currentIndex, defaultIndex;
    UInt32 item;
};
#pragma pack(pop)

// Each would put BW (or 150 dpi) in place of the default grey (300 dpi) were its item taken.
std::vector<WrongType> wrongTypes() {
    constexpr UInt16 kUInt8 = 3;
    // A range ends with its current value, so this one runs from 0 to 2 in steps of 1 and stands
    // at 2.0.
    Range fixRange{TWTY_FIX32, fix(0), fix(2), fix(1), fix(1), fix(2)};
    return {
        {"ICAP_PIXELTYPE UINT32", ICAP_PIXELTYPE, TWON_ONEVALUE, one(TWTY_UINT32, TWPT_BW)},
        {"ICAP_PIXELTYPE INT16", ICAP_PIXELTYPE, TWON_ONEVALUE, one(TWTY_INT16, TWPT_BW)},
        {"ICAP_PIXELTYPE UINT8", ICAP_PIXELTYPE, TWON_ONEVALUE, one(kUInt8, TWPT_BW)},
        {"ICAP_PIXELTYPE BOOL", ICAP_PIXELTYPE, TWON_ONEVALUE, one(TWTY_BOOL, TWPT_BW)},
        {"ICAP_PIXELTYPE FIX32", ICAP_PIXELTYPE, TWON_ONEVALUE, one(TWTY_FIX32, fix(TWPT_BW))},
        {"ICAP_PIXELTYPE a FIX32 range at 2.0", ICAP_PIXELTYPE, TWON_RANGE, bytesOf(fixRange)},
        {"ICAP_PIXELTYPE an enumeration of UINT32", ICAP_PIXELTYPE, TWON_ENUMERATION,
         bytesOf(OneItemList{TWTY_UINT32, 1, 0, 0, TWPT_BW})},
        {"ICAP_XRESOLUTION UINT16", ICAP_XRESOLUTION, TWON_ONEVALUE, one(TWTY_UINT16, 150)},
        {"ICAP_XRESOLUTION UINT32", ICAP_XRESOLUTION, TWON_ONEVALUE, one(TWTY_UINT32, 150)},
        {"ICAP_XRESOLUTION INT32", ICAP_XRESOLUTION, TWON_ONEVALUE, one(TWTY_INT32, 150)},
        {"CAP_XFERCOUNT UINT16", CAP_XFERCOUNT, TWON_ONEVALUE, one(TWTY_UINT16, 2)},
        {"ICAP_HALFTONES UINT16", ICAP_HALFTONES, TWON_ONEVALUE, one(TWTY_UINT16, 1)},
    };
}

TEST_F(Capabilities, ItemsOfAnotherTypeAreRefusedAndChangeNothing) {
    // Taken once, before the loop. Every case is compared with these first values, so a set that
    // slipped through would show in its own pass.
    const UInt32 grey = current(ICAP_PIXELTYPE), dpi = current(ICAP_XRESOLUTION),
                 count = current(CAP_XFERCOUNT);
    const std::vector<uint8_t> halftone = get(ICAP_HALFTONES, MSG_GETCURRENT);
    for (const WrongType& w : wrongTypes()) {
        EXPECT_EQ(setCap(w.cap, w.conType, containerOf(w.container.data(), w.container.size())),
                  failed(TWCC_BADVALUE))
            << w.name;
        // All four capabilities are read after each refusal, not just the one addressed, so a
        // change to a neighbouring setting shows too.
        EXPECT_EQ(current(ICAP_PIXELTYPE), grey) << w.name;
        EXPECT_EQ(current(ICAP_XRESOLUTION), dpi) << w.name;
        EXPECT_EQ(current(CAP_XFERCOUNT), count) << w.name;
        EXPECT_EQ(get(ICAP_HALFTONES, MSG_GETCURRENT), halftone) << w.name;
    }
    // The same values in the capabilities' own types are taken.
    EXPECT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), kSuccess);
    // BW was refused above under five other single-value types, so taking it here shows that the
    // type made the difference.
    EXPECT_EQ(current(ICAP_PIXELTYPE), TWPT_BW);
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, fix(150)), kSuccess);
    // The value set as ICAP_XRESOLUTION is read back as ICAP_YRESOLUTION: Settings holds one
    // resolution for both directions.
    EXPECT_EQ(current(ICAP_YRESOLUTION), fix(150));
    EXPECT_EQ(setOne(CAP_XFERCOUNT, TWTY_INT16, 2), kSuccess);
}

}  // namespace
}  // namespace quillon::twain::testing
