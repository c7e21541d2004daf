// The host header against the library's own definitions: block offsets, statuses, mode and
// flag values, sense codes. The header is what hosts compile against; the library reads the
// blocks through common/block_layout.h. A drift between them breaks this build.
#include <gtest/gtest.h>

#include <cstddef>

#include "command/sense.h"
#include "common/attribute_values.h"
#include "common/block_layout.h"
#include "common/step_result.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "patterns/halftone_patterns.h"
#include "quillon.h"
#include "transport_backend.h"

namespace {

namespace q = quillon;

// Compares one field's offset in the header's struct with the constant of the same name in the
// library's namespace ns. The message spells out block and field, so a failed build names the one
// that moved.
#define SAME_OFFSET(block, field, ns) static_assert(offsetof(block, field) == q::ns::field, #block "." #field)

static_assert(offsetof(QuillonBlockHeader, callerWord) == q::header::callerWord);
static_assert(offsetof(QuillonBlockHeader, status) == q::header::status);

SAME_OFFSET(QuillonDeviceInfoBlock, deviceSelectorA, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, deviceSelectorB, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, modelId, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, optionFlags, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, productRevision, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, listACount, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, listBCount, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, listCCount, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, resolutionListCount, deviceinfo);
SAME_OFFSET(QuillonDeviceInfoBlock, halftoneListCount, deviceinfo);
// The size catches what the offsets cannot: a field added at the end, or a change in the last
// one's width.
static_assert(sizeof(QuillonDeviceInfoBlock) == q::deviceinfo::size);

// Two neighbouring fields of equal width could change places without altering the size of the
// block; only these lines would notice. A field added to the block therefore needs its own line
// here.
SAME_OFFSET(QuillonCapabilityBlock, fixedWordA, capability);
SAME_OFFSET(QuillonCapabilityBlock, fixedWordB, capability);
SAME_OFFSET(QuillonCapabilityBlock, listA, capability);
SAME_OFFSET(QuillonCapabilityBlock, listB, capability);
SAME_OFFSET(QuillonCapabilityBlock, listC, capability);
SAME_OFFSET(QuillonCapabilityBlock, resolutionList, capability);
SAME_OFFSET(QuillonCapabilityBlock, nativeHorizontalResolution, capability);
SAME_OFFSET(QuillonCapabilityBlock, modeBits, capability);
SAME_OFFSET(QuillonCapabilityBlock, optionBits, capability);
SAME_OFFSET(QuillonCapabilityBlock, featureBits, capability);
SAME_OFFSET(QuillonCapabilityBlock, halftoneBits, capability);
SAME_OFFSET(QuillonCapabilityBlock, halftoneList, capability);
SAME_OFFSET(QuillonCapabilityBlock, halftoneValue, capability);
SAME_OFFSET(QuillonCapabilityBlock, fixedWordC, capability);
SAME_OFFSET(QuillonCapabilityBlock, sizeUnit, capability);
SAME_OFFSET(QuillonCapabilityBlock, maxHeight, capability);
SAME_OFFSET(QuillonCapabilityBlock, maxWidth, capability);
SAME_OFFSET(QuillonCapabilityBlock, fixedWordD, capability);
SAME_OFFSET(QuillonCapabilityBlock, fixedWordE, capability);
SAME_OFFSET(QuillonCapabilityBlock, fixedWordF, capability);
SAME_OFFSET(QuillonCapabilityBlock, toneBits, capability);
SAME_OFFSET(QuillonCapabilityBlock, toneTableInfo, capability);
static_assert(sizeof(QuillonCapabilityBlock) == q::capability::size);

// This block carries the host's scan request into the library, so a shifted field would be read as
// another setting instead of failing visibly.
SAME_OFFSET(QuillonScanAttributeBlock, lineWidth, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, lineCount, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, channelParamA, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, channelParamB, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, channelParamC, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, mode, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, modeFlags, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, bitsPerSample, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, halftoneKind, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, halftoneIndex, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, customPatternSize, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, customPattern, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, resolution, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, windowLeft, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, windowTop, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, windowWidth, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, windowHeight, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, spareWord1, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, spareLong, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, spareWord2, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, pageCodeWord, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, spareWord3, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, toneFlags, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, toneLevels, attributes);
SAME_OFFSET(QuillonScanAttributeBlock, toneTableSize, attributes);
// toneTable is the last field checked, so its own extent is covered only by the size below.
SAME_OFFSET(QuillonScanAttributeBlock, toneTable, attributes);
static_assert(sizeof(QuillonScanAttributeBlock) == q::attributes::size);

SAME_OFFSET(QuillonImageRequestBlock, outputBuffer, imagerequest);
SAME_OFFSET(QuillonImageRequestBlock, linesRequested, imagerequest);
SAME_OFFSET(QuillonImageRequestBlock, linesDelivered, imagerequest);
SAME_OFFSET(QuillonImageRequestBlock, linesLeft, imagerequest);
// header_check.cpp fixes the same struct at 26 bytes, so a change of layout has to be made there
// too.
static_assert(sizeof(QuillonImageRequestBlock) == q::imagerequest::size);

// Statuses: the header's, the library's, and the 16-bit step results they come from.
static_assert(QUILLON_STATUS_SUCCESS == q::STATUS_SUCCESS);
// These statuses are compared between header and library only; they have no step result checked
// against them, unlike the ones under SAME_STATUS.
static_assert(QUILLON_STATUS_LINES_DELIVERED == q::STATUS_LINES_DELIVERED);
static_assert(QUILLON_STATUS_NO_SCAN == q::STATUS_NO_SCAN);
static_assert(QUILLON_STATUS_TRANSPORT_FAILURE == q::STATUS_TRANSPORT_FAILURE);
// Ties three definitions together by one name. The cast to int16_t gives a step result its signed
// reading before the comparison: a 16-bit 0xFFFE, for example, compares as -2 and not as 65534.
#define SAME_STATUS(name)                                            \
    static_assert(QUILLON_STATUS_##name == q::STATUS_##name, #name); \
    static_assert(static_cast<std::int16_t>(q::STEP_##name) == QUILLON_STATUS_##name, #name)
SAME_STATUS(DATA_TIMEOUT);
SAME_STATUS(MODEL_CHANGED);
SAME_STATUS(NOT_SUPPORTED);
SAME_STATUS(OUT_OF_MEMORY);
SAME_STATUS(NOT_IDENTIFIED);
SAME_STATUS(BUSY_TIMEOUT);
SAME_STATUS(BAD_PATTERN);
SAME_STATUS(BAD_GEOMETRY);
SAME_STATUS(BAD_SAMPLE_WIDTH);
SAME_STATUS(BAD_CHANNEL_VALUE);

// Values of the attribute block that the set-up decodes.
static_assert(QUILLON_MODE_MONO == q::MODE_MONO);
static_assert(QUILLON_MODE_CHANNEL1 == q::MODE_CHANNEL1);
static_assert(QUILLON_MODE_CHANNEL2 == q::MODE_CHANNEL2);
static_assert(QUILLON_MODE_CHANNEL3 == q::MODE_CHANNEL3);
static_assert(QUILLON_MODE_COLOUR_THREE_PASS == q::MODE_COLOUR_THREE_PASS);
static_assert(QUILLON_MODE_NUMBER_MASK == q::MODE_NUMBER_MASK);
static_assert(QUILLON_MODE_BIT7 == q::MODE_BIT7);
static_assert(QUILLON_MODEFLAG_MONO_OPTION == q::MODEFLAG_MONO_OPTION);
static_assert(QUILLON_MODEFLAG_ALTERNATE_AREA == q::MODEFLAG_ALTERNATE_AREA);
static_assert(QUILLON_HALFTONE_THRESHOLD == q::HALFTONE_THRESHOLD);
static_assert(QUILLON_HALFTONE_CUSTOM == q::HALFTONE_CUSTOM);
static_assert(QUILLON_MAX_CUSTOM_PATTERN_SIDE == q::kMaxCustomPatternSide);
static_assert(QUILLON_HALFTONE_PATTERNS == q::kBuiltInPatternCount);
// The list takes two bytes for each built-in pattern, so adding a pattern to the library means
// changing both the count and the byte size in the header.
static_assert(QUILLON_HALFTONE_LIST_BYTES == 2 * q::kBuiltInPatternCount);
static_assert(QUILLON_TONE_SHADOW == q::TONE_SHADOW);
static_assert(QUILLON_TONE_MIDPOINT == q::TONE_MIDPOINT);
static_assert(QUILLON_TONE_HIGHLIGHT == q::TONE_HIGHLIGHT);
static_assert(QUILLON_TONE_TABLE == q::TONE_TABLE);
static_assert(QUILLON_TONE_OPTION_02 == q::TONE_OPTION_02);
static_assert(QUILLON_TONE_EXTENDED_03 == q::TONE_EXTENDED_03);
static_assert(QUILLON_TONE_BIT7 == q::TONE_BIT7);
static_assert(QUILLON_TONE_PAGE_CODE_2 == q::TONE_PAGE_CODE_2);
static_assert(QUILLON_TONE_TABLE_1024 == q::TONE_TABLE_1024);
static_assert(QUILLON_TONE_TABLE_4096 == q::TONE_TABLE_4096);
// A built-in pattern kind and the 256-entry code are whatever the library does not single out.
static_assert(QUILLON_HALFTONE_BUILT_IN != q::HALFTONE_THRESHOLD &&
              QUILLON_HALFTONE_BUILT_IN != q::HALFTONE_CUSTOM);
// There is no library constant to compare with, so the check is only that the code cannot be taken
// for one of the two larger tables.
static_assert(QUILLON_TONE_TABLE_256 != q::TONE_TABLE_1024 && QUILLON_TONE_TABLE_256 != q::TONE_TABLE_4096);

// The profiles are compared by address, so the lookup must return the library's own objects and
// not equal copies.
TEST(HeaderAgreement, ModelIdsAndListSizesAreTheProfiles) {
    std::uint16_t id = 0;
    // ASSERT, because id means nothing unless the lookup found its profile. The second lookup
    // overwrites the same variable.
    ASSERT_EQ(q::profileForModelCode(0x50, &id), &q::profile300);
    EXPECT_EQ(id, QUILLON_MODEL_300);
    ASSERT_EQ(q::profileForModelCode(0x57, &id), &q::profile600);
    EXPECT_EQ(id, QUILLON_MODEL_600);
    EXPECT_EQ(q::profile300.resolutionCount, QUILLON_RESOLUTION_LIST_ENTRIES);
    EXPECT_EQ(q::profile600.resolutionCount, QUILLON_RESOLUTION_LIST_ENTRIES);
}

// Each named sense status is what the library decodes from its class and detail bit.
TEST(HeaderAgreement, SenseStatusesAreTheDecodedSense) {
    // detail1 and detail2 correspond to B1 and B2 in the status names: QUILLON_SENSE_83_B2_10 is
    // class 0x83 with 0x10 in detail2 and nothing in detail1.
    struct Row {
        int status;
        std::uint8_t classByte, detail1, detail2;
    };
    // Rows with both details zero give the status of the class alone; the others set a single bit.
    // The unknown class has all detail bits set, to show that they do not matter outside the known
    // classes. How several bits at once are ranked is not covered here.
    const Row rows[] = {
        {QUILLON_SENSE_80, 0x80, 0, 0},          {QUILLON_SENSE_81, 0x81, 0, 0},
        {QUILLON_SENSE_82, 0x82, 0, 0},          {QUILLON_SENSE_83, 0x83, 0, 0},
        {QUILLON_SENSE_84, 0x84, 0, 0},          {QUILLON_SENSE_UNKNOWN_CLASS, 0x7F, 0xFF, 0xFF},
        {QUILLON_SENSE_81_B1_01, 0x81, 0x01, 0}, {QUILLON_SENSE_81_B1_02, 0x81, 0x02, 0},
        {QUILLON_SENSE_82_B1_01, 0x82, 0x01, 0}, {QUILLON_SENSE_82_B1_02, 0x82, 0x02, 0},
        {QUILLON_SENSE_82_B1_04, 0x82, 0x04, 0}, {QUILLON_SENSE_82_B1_10, 0x82, 0x10, 0},
        {QUILLON_SENSE_82_B1_20, 0x82, 0x20, 0}, {QUILLON_SENSE_82_B1_40, 0x82, 0x40, 0},
        {QUILLON_SENSE_82_B1_80, 0x82, 0x80, 0}, {QUILLON_SENSE_82_B2_01, 0x82, 0, 0x01},
        {QUILLON_SENSE_83_B1_01, 0x83, 0x01, 0}, {QUILLON_SENSE_83_B1_02, 0x83, 0x02, 0},
        {QUILLON_SENSE_83_B1_04, 0x83, 0x04, 0}, {QUILLON_SENSE_83_B1_08, 0x83, 0x08, 0},
        {QUILLON_SENSE_83_B1_10, 0x83, 0x10, 0}, {QUILLON_SENSE_83_B1_20, 0x83, 0x20, 0},
        {QUILLON_SENSE_83_B1_40, 0x83, 0x40, 0}, {QUILLON_SENSE_83_B1_80, 0x83, 0x80, 0},
        {QUILLON_SENSE_83_B2_01, 0x83, 0, 0x01}, {QUILLON_SENSE_83_B2_02, 0x83, 0, 0x02},
        {QUILLON_SENSE_83_B2_04, 0x83, 0, 0x04}, {QUILLON_SENSE_83_B2_08, 0x83, 0, 0x08},
        {QUILLON_SENSE_83_B2_10, 0x83, 0, 0x10}, {QUILLON_SENSE_84_B1_01, 0x84, 0x01, 0},
        {QUILLON_SENSE_84_B1_04, 0x84, 0x04, 0},
    };
    q::test::setTransportBackend(nullptr);  // decoding alone talks to no scanner
    for (const Row& row : rows) {
        // The class goes into the message as an int, since a uint8_t would be printed as a
        // character.
        EXPECT_EQ(q::decodeSense(row.classByte, row.detail1, row.detail2), row.status)
            << "class 0x" << std::hex << int{row.classByte};
        // The range runs downwards: FIRST is its greatest value and LAST its least. A new sense
        // status outside it fails here even when it decodes correctly.
        EXPECT_LE(row.status, QUILLON_SENSE_FIRST);
        EXPECT_GE(row.status, QUILLON_SENSE_LAST);
    }
}

// The capability flags the header names are set exactly when the scanner reports the feature,
// read through the header's own struct; the alternate-area request shrinks the reported area.
class CapabilityFlags : public q::test::DriverTest {
protected:
    // Identifies a scanner with the given inquiry fields, then returns the block
    // vScannerCapability fills for it. EXPECT is used throughout because gtest's ASSERT macros
    // cannot stand in a function that returns a value.
    QuillonCapabilityBlock report(const q::test::InquiryFields& fields, std::uint16_t optionBitsIn = 0) {
        EXPECT_EQ(identify(fields), 1);
        // A further inquiry answer built from the same fields, queued for the capability call
        // after identification has been checked.
        transport.queue(q::test::OP_INQUIRY, {0, q::test::inquiryData(fields)});
        QuillonCapabilityBlock block{};
        // This word goes both ways: the host puts its request in before the call and reads the
        // option bits from it afterwards.
        block.optionBits = optionBitsIn;
        vScannerCapability(&block);  // the header's declaration, the library's export
        EXPECT_EQ(int{block.header.status}, QUILLON_STATUS_SUCCESS);  // packed: read by value
        return block;
    }
};

TEST_F(CapabilityFlags, EachNamedFlagFollowsItsInquiryByte) {
    // word is a pointer to member, so one loop can test flags that live in different words of the
    // block.
    struct Row {
        const char* what;
        q::test::InquiryFields with;
        std::uint16_t QuillonCapabilityBlock::*word;
        std::uint16_t flag;
    };
    // Each set of fields departs from the defaults in one place, so a flag that appears can be put
    // down to that byte.
    q::test::InquiryFields colour, halftones, toneTable;
    colour.features = 0x08;
    halftones.halftone = 0x0C;
    toneTable.toneInfo = 1;
    const Row rows[] = {
        {"colour channels", colour, &QuillonCapabilityBlock::modeBits, QUILLON_CAP_MODE_CHANNELS},
        {"halftone patterns", halftones, &QuillonCapabilityBlock::halftoneBits,
         QUILLON_CAP_HALFTONE_PATTERNS},
        {"tone table", toneTable, &QuillonCapabilityBlock::toneBits, QUILLON_CAP_TONE_TABLE},
    };
    for (const Row& row : rows) {
        // The member pointer binds tighter than the &, so the word is picked from the block first
        // and then masked. Comparing with the flag itself asks for all its bits, not just one of
        // them.
        EXPECT_EQ(report(row.with).*row.word & row.flag, row.flag) << row.what;
        // The other half of the rule: with default fields the same flag must be clear, or a
        // library that set it every time would pass.
        EXPECT_EQ(report({}).*row.word & row.flag, 0) << row.what;
    }
}

TEST_F(CapabilityFlags, AlternateAreaRequestReportsTheAlternateArea) {
    // The full width, taken without the request, is the figure the alternate one has to fall
    // below.
    EXPECT_EQ(int{report({}).maxWidth}, 8500);
    const QuillonCapabilityBlock alternate = report({}, QUILLON_CAPABILITY_ALTERNATE_AREA);
    // The division comes out even at 8000, which is 500 less than the full width; the height below
    // comes to 10000. Multiplying before dividing matters, as 2400 * (1000 / 300) in whole numbers
    // would be 7200.
    EXPECT_EQ(int{alternate.maxWidth}, 2400 * 1000 / 300);
    EXPECT_EQ(int{alternate.maxHeight}, 3000 * 1000 / 300);
}

}  // namespace
