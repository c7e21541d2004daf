/*
 * Checks the report vScannerCapability writes into a host's block and into the list buffers that
 * block points to. The fixture hangs its buffers on the block, identifies a scanner, queues
 * inquiry data and makes the call, and the tests then read the block by offset. Identification has
 * to come first, because the report takes the profile and scan options from scanState and refuses
 * a scanner whose model code has changed since. The block and buffers live for a whole test, so a
 * later report writes over the results of an earlier one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"

namespace quillon::test {
namespace {

constexpr std::uint8_t kModel300 = 0x50;
constexpr std::uint8_t kModel600 = 0x57;
// One byte pattern at three widths. No expected list entry has this value, so finding it means the
// entry was not written.
constexpr std::uint32_t kUntouched32 = 0xA5A5A5A5;
constexpr std::uint16_t kUntouched16 = 0xA5A5;
constexpr std::uint8_t kUntouched8 = 0xA5;

// The host's block and list buffers; each buffer has one guard entry past its reported size.
class Capability : public DriverTest {
protected:
    // Bytes 0, 1 and 6 to 9 get a marker because the call must leave them alone; the first test
    // checks that they survive.
    Capability() : block(freshBlock(capability::size)) {
        block[0] = block[1] = 0xEE;
        for (std::size_t i = 6; i < 10; ++i) block[i] = 0xEE;
        // The members are already built when the constructor body runs, so these addresses are
        // valid. They stay valid only while no test resizes or reassigns a buffer.
        putPointer(block.data(), capability::listA, listA.data());
        putPointer(block.data(), capability::listB, listB.data());
        putPointer(block.data(), capability::listC, listC.data());
        putPointer(block.data(), capability::resolutionList, resolutions.data());
        putPointer(block.data(), capability::halftoneList, halftones.data());
    }

    // Identifies with `fields`, then runs the report against the same inquiry data.
    std::int32_t report(const InquiryFields& fields, std::uint16_t optionBitsIn = 0) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(identify(fields), 1);
        transport.queue(OP_INQUIRY, {0, inquiryData(fields)});
        // This word is both input and output. The call reads bit 0x08 from it and then stores its
        // own flags there, so it has to be set again before each report.
        putLE16(block.data(), capability::optionBits, optionBitsIn);
        vScannerCapability(block.data());
        return statusOf(block);
    }
    std::uint16_t field(std::size_t offset) const { return getLE16(block.data(), offset); }

    std::vector<std::uint8_t> block;
    // The parenthesised constructor is spelled out because braces would make a list of two
    // elements instead of a repeated value.
    std::vector<std::int32_t> listA = std::vector<std::int32_t>(14 + 1, std::int32_t(kUntouched32));
    std::vector<std::int32_t> listB = std::vector<std::int32_t>(201 + 1, std::int32_t(kUntouched32));
    std::vector<std::int32_t> listC = std::vector<std::int32_t>(240 + 1, std::int32_t(kUntouched32));
    std::vector<std::uint16_t> resolutions = std::vector<std::uint16_t>(250 + 1, kUntouched16);
    // Twelve entries of two bytes each, plus the guard byte.
    std::vector<std::uint8_t> halftones = std::vector<std::uint8_t>(24 + 1, kUntouched8);
};

TEST_F(Capability, ValueListsAndFixedWords) {
    ASSERT_EQ(report({}), 1);
    // Identification sends commands of its own, so a count of one relies on identify leaving the
    // command log empty.
    ASSERT_EQ(transport.commands.size(), 1u);
    // The fifth byte, 0x60, is the allocation length and has to agree with the 96 bytes of data-in
    // checked next.
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x60, 0}));
    EXPECT_EQ(transport.commands[0].inLength, 96u);
    EXPECT_EQ(transport.commands[0].outLength, 0u);

    // Entry i is 7 * i - 42, so the last one, i = 13, is 49. The guard after it must keep its
    // fill.
    EXPECT_EQ(listA, (std::vector<std::int32_t>{-42, -35, -28, -21, -14, -7, 0, 7, 14, 21, 28, 35, 42, 49,
                                                std::int32_t(kUntouched32)}));
    // Entry i is i - 100. Both ends and zero are included, which makes 201 entries rather than
    // 200.
    EXPECT_EQ(listB[0], -100);
    EXPECT_EQ(listB[1], -99);
    EXPECT_EQ(listB[100], 0);
    EXPECT_EQ(listB[200], 100);
    EXPECT_EQ(listB[201], std::int32_t(kUntouched32));
    // Entry i is 3 * i - 18: entry 6 is 0 and entry 239 is 717 - 18 = 699.
    EXPECT_EQ(listC[0], -18);
    EXPECT_EQ(listC[1], -15);
    EXPECT_EQ(listC[6], 0);
    EXPECT_EQ(listC[239], 699);
    EXPECT_EQ(listC[240], std::int32_t(kUntouched32));

    struct Word {
        std::size_t offset;
        std::uint16_t value;
    };
    // The native resolution is 300 here because the default inquiry data selects the 300-dpi
    // profile; the other words are the same fixed values for that report.
    for (const Word& w : {Word{capability::fixedWordA, 1}, Word{capability::fixedWordB, 1},
                          Word{capability::nativeHorizontalResolution, 300}, Word{capability::fixedWordC, 0},
                          Word{capability::sizeUnit, 1000}, Word{capability::fixedWordD, 8},
                          Word{capability::fixedWordE, 31}, Word{capability::fixedWordF, 1}})
        EXPECT_EQ(field(w.offset), w.value) << "offset " << w.offset;
    EXPECT_EQ(block[0], 0xEE);
    EXPECT_EQ(block[1], 0xEE);
    for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(block[i], 0xEE) << "byte " << i;
}

TEST_F(Capability, ResolutionListOfEachProfile) {
    struct Entry {
        std::size_t index;
        std::uint16_t value;
    };
    ASSERT_EQ(report({.modelCode = kModel300}), 1);
    // The step doubles at entries 100, 150 and 200: 3 up to 300, 6 up to 600, 12 up to 1200, then
    // 24 up to 2400. Entries that would just miss a round hundred are replaced by it, so entry 32
    // is 100 instead of 99, entry 66 is 200 instead of 201 and entry 166 is 800 instead of 804.
    for (const Entry& e : {Entry{0, 3}, Entry{31, 96}, Entry{32, 100}, Entry{33, 102}, Entry{65, 198},
                           Entry{66, 200}, Entry{67, 204}, Entry{99, 300}, Entry{100, 306}, Entry{115, 396},
                           Entry{116, 400}, Entry{117, 408}, Entry{149, 600}, Entry{150, 612},
                           Entry{166, 800}, Entry{199, 1200}, Entry{200, 1224}, Entry{249, 2400}})
        EXPECT_EQ(resolutions[e.index], e.value) << "300-dpi entry " << e.index;
    // A replaced entry must still lie between its neighbours, as 100 does between 96 and 102, so
    // the list has no duplicates.
    for (std::size_t i = 1; i < 250; ++i) EXPECT_LT(resolutions[i - 1], resolutions[i]) << "entry " << i;
    EXPECT_EQ(resolutions[250], kUntouched16);

    ASSERT_EQ(report({.modelCode = kModel600}), 1);
    // Here the steps are 6, 12, 24 and 48. Entry 12 is 75 instead of 78 and entry 16 is 100
    // instead of 102, while entry 166 stays at 1608.
    for (const Entry& e :
         {Entry{0, 6}, Entry{11, 72}, Entry{12, 75}, Entry{13, 84}, Entry{16, 100}, Entry{33, 200},
          Entry{66, 400}, Entry{99, 600}, Entry{100, 612}, Entry{116, 800}, Entry{149, 1200},
          Entry{150, 1224}, Entry{166, 1608}, Entry{199, 2400}, Entry{200, 2448}, Entry{249, 4800}})
        EXPECT_EQ(resolutions[e.index], e.value) << "600-dpi entry " << e.index;
    for (std::size_t i = 1; i < 250; ++i) EXPECT_LT(resolutions[i - 1], resolutions[i]) << "entry " << i;
    EXPECT_EQ(field(capability::nativeHorizontalResolution), 600);
}

TEST_F(Capability, LargestAreaWithAndWithoutTheAlternateArea) {
    struct Case {
        std::uint8_t model;
        std::uint16_t optionBitsIn;
        std::uint16_t width;
        std::uint16_t height;
    };
    // The normal size is the bed in thousandths, for example 2550 * 1000 / 300 = 8500. Input
    // 0xFFF7 sets each bit except 0x08 and still gets the normal area, so no other bit selects the
    // alternate one.
    for (const Case& c : {Case{kModel300, 0, 8500, 13500}, Case{kModel300, 0x08, 8000, 10000},
                          Case{kModel300, 0xFFF7, 8500, 13500}, Case{kModel600, 0, 8500, 13000},
                          Case{kModel600, 0x0F, 8000, 10000}}) {
        ASSERT_EQ(report({.modelCode = c.model}, c.optionBitsIn), 1);
        // The cast makes the stream print a number; a plain uint8_t would come out as a character.
        EXPECT_EQ(field(capability::maxWidth), c.width) << int(c.model) << " " << c.optionBitsIn;
        EXPECT_EQ(field(capability::maxHeight), c.height) << int(c.model) << " " << c.optionBitsIn;
        // The choice outlives the call in scanState.
        EXPECT_EQ(scanState.decisions.alternateArea, (c.optionBitsIn & 0x08) != 0);
    }
}

// The first call replaces the input 0x08 with its result 0x0007. Bit 0x08 is then clear, so a host
// that passes the block again without setting the word gets 8500 instead of 8000.
TEST_F(Capability, SecondCallWithTheSameBlockReportsTheNormalArea) {
    ASSERT_EQ(report({.options = 0x45}, 0x08), 1);
    EXPECT_EQ(field(capability::maxWidth), 8000);
    EXPECT_EQ(field(capability::optionBits), 0x0007);
    // Queued by hand because report() would write the option word again and hide the effect.
    transport.queue(OP_INQUIRY, {0, inquiryData({.options = 0x45})});
    vScannerCapability(block.data());
    EXPECT_EQ(statusOf(block), 1);
    EXPECT_EQ(field(capability::maxWidth), 8500);
    EXPECT_EQ(field(capability::maxHeight), 13500);
}

TEST_F(Capability, FlagWordsFromTheInquiryData) {
    struct Case {
        InquiryFields fields;
        std::uint16_t modeBits, optionBits, featureBits, halftoneBits, halftoneValue, toneBits, toneTableInfo;
    };
    // The first case combines many inputs, the second gives the values of bare inquiry data, and
    // the rest change one field at a time. Some results need more than one bit: options 0x01 adds
    // nothing to optionBits, 0x05 adds 0x0002, and 0x45 adds 0x0004 as well. In toneBits, 0x0080
    // is present throughout, a nonzero toneA adds 0x0005 and a nonzero toneInfo adds 0x0008, which
    // makes 0x008D in the first case.
    const Case cases[] = {
        {{.features = 0x8F, .halftone = 0x8C, .options = 0x45, .toneA = 1, .toneInfo = 3, .modeExtra = 1},
         0x00CF,
         0x0007,
         0x0081,
         0x0007,
         8,
         0x008D,
         3},
        {{}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x0080, 0},
        {{.features = 0x04}, 0x0001, 0x0001, 0x0080, 0x0000, 0, 0x0080, 0},
        {{.features = 0x02}, 0x0001, 0x0001, 0x0001, 0x0000, 0, 0x0080, 0},
        {{.features = 0x01}, 0x0001, 0x0001, 0x0001, 0x0001, 0, 0x0080, 0},
        {{.features = 0x08}, 0x000F, 0x0001, 0x0000, 0x0000, 0, 0x0080, 0},
        {{.features = 0x20}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x00C0, 0},
        {{.halftone = 0x80}, 0x0001, 0x0001, 0x0000, 0x0004, 8, 0x0080, 0},
        {{.halftone = 0x01}, 0x0001, 0x0001, 0x0000, 0x0002, 0, 0x0080, 0},
        {{.options = 0x01}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x0080, 0},
        {{.options = 0x05}, 0x0001, 0x0003, 0x0000, 0x0000, 0, 0x0080, 0},
        {{.options = 0x02}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x00A0, 0},
        {{.toneA = 7}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x0085, 0},
        {{.toneInfo = 0xF0}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x0088, 0xF0},
        {{.modeExtra = 2}, 0x0001, 0x0001, 0x0000, 0x0000, 0, 0x0080, 0},
    };
    // The block is reused, so a zero expected after the first case also proves that the word is
    // stored afresh and not merged with its old content.
    for (const Case& c : cases) {
        ASSERT_EQ(report(c.fields), 1);
        const std::string which = "features " + std::to_string(c.fields.features) + " halftone " +
                                  std::to_string(c.fields.halftone) + " options " +
                                  std::to_string(c.fields.options);
        EXPECT_EQ(field(capability::modeBits), c.modeBits) << which;
        EXPECT_EQ(field(capability::optionBits), c.optionBits) << which;
        EXPECT_EQ(field(capability::featureBits), c.featureBits) << which;
        EXPECT_EQ(field(capability::halftoneBits), c.halftoneBits) << which;
        EXPECT_EQ(field(capability::halftoneValue), c.halftoneValue) << which;
        EXPECT_EQ(field(capability::toneBits), c.toneBits) << which;
        EXPECT_EQ(field(capability::toneTableInfo), c.toneTableInfo) << which;
    }
}

TEST_F(Capability, HalftoneListOnlyWhenTheScannerHasPatterns) {
    // Bit 0x80 alone announces no patterns. This case has to run first, because the next one fills
    // the buffer.
    ASSERT_EQ(report({.halftone = 0x80}), 1);
    EXPECT_EQ(halftones, std::vector<std::uint8_t>(25, kUntouched8));

    ASSERT_EQ(report({.halftone = 0x40}), 1);
    // Pairs of bytes: an index from 0x00 to 0x0B, then that pattern's second byte. Twelve pairs
    // fill 24 bytes and the guard follows.
    EXPECT_EQ(halftones,
              (std::vector<std::uint8_t>{0x00, 0x88, 0x01, 0x88, 0x02, 0x88, 0x03,       0x88, 0x04,
                                         0x66, 0x05, 0x55, 0x06, 0x55, 0x07, 0x44,       0x08, 0x44,
                                         0x09, 0x44, 0x0A, 0x33, 0x0B, 0x22, kUntouched8}));
}

TEST_F(Capability, NullListPointersAreSkipped) {
    for (std::size_t offset : {capability::listA, capability::listB, capability::listC,
                               capability::resolutionList, capability::halftoneList})
        putPointer(block.data(), offset, nullptr);
    // Halftone 0x01 would normally fill the pattern list too, so the null pointer is what keeps
    // that buffer untouched.
    ASSERT_EQ(report({.halftone = 0x01}), 1);
    EXPECT_EQ(listA, std::vector<std::int32_t>(15, std::int32_t(kUntouched32)));
    EXPECT_EQ(listB, std::vector<std::int32_t>(202, std::int32_t(kUntouched32)));
    EXPECT_EQ(listC, std::vector<std::int32_t>(241, std::int32_t(kUntouched32)));
    EXPECT_EQ(resolutions, std::vector<std::uint16_t>(251, kUntouched16));
    EXPECT_EQ(halftones, std::vector<std::uint8_t>(25, kUntouched8));
    // A skipped list does not suppress its flag.
    EXPECT_EQ(field(capability::halftoneBits), 0x0002);
}

// A profile unlike the built-in two: base 360 takes the second column of resolutions, the
// horizontal limit is off, the extra flags reach toneBits, and the sizes do not divide evenly
// (the alternate height's thousandths keep only their low 16 bits). toneBits 0x20 follows the
// identification's scan options, not the byte 63 of the report's own inquiry.
TEST_F(Capability, ReportFollowsTheProfileAndTheIdentifiedState) {
    ModelProfile odd = profile300;
    // With base 360 the normal width is (3061 + 1) * 1000 / 360 = 8505 and the height is (4000 +
    // 1) * 1000 / 360 = 11113, both rounded down.
    odd.baseResolution = 360;
    odd.maxResolution = 720;
    odd.bedMaxX = 3061;
    odd.bedMaxY = 4000;
    // The alternate sizes are used without the added 1: 2880 * 1000 / 360 = 8000, and 65535 * 1000
    // / 360 = 182041, which leaves 50969 in 16 bits.
    odd.alternateWidth = 2880;
    odd.alternateHeight = 65535;
    odd.featureValue = 0x40;
    // With the limit off, the native resolution comes from maxResolution, 720, and not from the
    // base.
    odd.horizontalLimitedToBase = 0;
    // Only the low half, 0x2345, fits the word. Combined with 0x0080 it gives 0x23C5, and 0x0020
    // makes that 0x23E5.
    odd.extraCapabilityFlags = 0x12345;
    struct Case {
        std::uint8_t identifiedOptions, reportedOptions;
        std::uint16_t optionBitsIn, width, height, toneBits;
    };
    // The two cases swap the identified and the reported options, so a report that used the wrong
    // source would fail both.
    for (const Case& c :
         {Case{0x02, 0x00, 0x00, 8505, 11113, 0x23E5}, Case{0x00, 0x02, 0x08, 8000, 50969, 0x23C5}}) {
        ASSERT_EQ(identify({.options = c.identifiedOptions}), 1);
        // Must follow identify, which selects a built-in profile. The stored model code is left
        // alone, so the report still accepts the scanner.
        scanState.identity.profile = &odd;
        transport.queue(OP_INQUIRY, {0, inquiryData({.features = 0x04, .options = c.reportedOptions})});
        putLE16(block.data(), capability::optionBits, c.optionBitsIn);
        vScannerCapability(block.data());
        ASSERT_EQ(statusOf(block), 1);
        const std::string which = "options in " + std::to_string(c.optionBitsIn);
        EXPECT_EQ(field(capability::maxWidth), c.width) << which;
        EXPECT_EQ(field(capability::maxHeight), c.height) << which;
        EXPECT_EQ(field(capability::toneBits), c.toneBits) << which;
        EXPECT_EQ(field(capability::nativeHorizontalResolution), 720) << which;
        EXPECT_EQ(field(capability::featureBits), 0x0040) << which;
        EXPECT_EQ(resolutions[0], 6) << which;
        EXPECT_EQ(resolutions[12], 75) << which;
        EXPECT_EQ(resolutions[32], 198) << which;
        EXPECT_EQ(resolutions[249], 4800) << which;
    }
}

// Each failure writes the status and nothing else; alternateArea is taken from the input anyway.
TEST_F(Capability, FailuresWriteOnlyTheStatus) {
    struct Case {
        const char* name;
        Reply inquiry;
        std::vector<std::uint8_t> sense;
        std::int32_t status;
    };
    // Code 0x64 shares its profile with 0x50 and is still refused, so the codes are compared and
    // not the profiles. Result 0x10009 comes back as 9, without its upper half. Result 1 makes the
    // driver fetch sense data and decode it, which is why that case alone supplies some.
    const Case cases[] = {
        {"model changed", {0, inquiryData({.modelCode = kModel600})}, {}, -1005},
        {"other known model code", {0, inquiryData({.modelCode = 0x64})}, {}, -1005},
        {"not a scanner", {0, inquiryData({.deviceType = 3})}, {}, -1006},
        {"transport failure", {2, {}}, {}, -1004},
        {"transport result", {0x10009, {}}, {}, 9},
        {"check condition", {1, {}}, senseData(0x82, 0x08, 0x01), -207},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(identify({.modelCode = kModel300}), 1);
        // Cleared so that finding it true afterwards proves this call set it.
        scanState.decisions.alternateArea = false;
        putLE16(block.data(), capability::optionBits, 0x08);
        for (std::size_t i = 10; i < capability::size; ++i) {
            // The first range spans four adjacent pointer fields, listA to resolutionList, of four
            // bytes each. They keep their values so that a stray list write would land in the
            // buffers checked below.
            const bool pointer = (i >= capability::listA && i < capability::resolutionList + 4) ||
                                 (i >= capability::halftoneList && i < capability::halftoneList + 4);
            if (!pointer && i != capability::optionBits && i != capability::optionBits + 1) block[i] = 0xC3;
        }
        const std::vector<std::uint8_t> before = block;
        transport.queue(OP_INQUIRY, c.inquiry);
        if (!c.sense.empty()) transport.queue(OP_REQUEST_SENSE, {0, c.sense});
        vScannerCapability(block.data());
        EXPECT_EQ(statusOf(block), c.status) << c.name;
        // Comparing whole blocks also shows that the option word still holds its input, 0x08.
        std::vector<std::uint8_t> expected = before;
        putLEI32(expected.data(), header::status, c.status);
        EXPECT_EQ(block, expected) << c.name;
        EXPECT_TRUE(scanState.decisions.alternateArea) << c.name;
        EXPECT_EQ(listA, std::vector<std::int32_t>(15, std::int32_t(kUntouched32))) << c.name;
        EXPECT_EQ(resolutions, std::vector<std::uint16_t>(251, kUntouched16)) << c.name;
        EXPECT_EQ(halftones, std::vector<std::uint8_t>(25, kUntouched8)) << c.name;
    }
}

}  // namespace
}  // namespace quillon::test
