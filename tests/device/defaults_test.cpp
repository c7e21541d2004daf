/*
 * Checks the attribute block that vDefaultAttribute fills in for the identified scanner. Each test
 * identifies first, because the call takes its profile and a scan option from scanState and sends
 * no command itself. The results are held against a block written out by hand, against the
 * capability report, and against sizes worked out for made-up profiles.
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

using Defaults = DriverTest;

// The default block written out field by field: what a host finds after the call.
std::vector<std::uint8_t> expectedDefaults(std::uint16_t lineWidth, std::uint16_t lineCount,
                                           std::uint16_t resolution, std::uint16_t windowHeight,
                                           std::uint16_t toneFlags) {
    // Starting from zeros means that a field not set below is expected to be cleared by the call.
    std::vector<std::uint8_t> block(attributes::size, 0);
    // These bytes keep the 0xFF of the caller's block, because the call does not write them.
    block[0] = block[1] = 0xFF;
    for (std::size_t i = 6; i < 10; ++i) block[i] = 0xFF;
    putLEI32(block.data(), header::status, 1);
    putLE16(block.data(), attributes::lineWidth, lineWidth);
    putLE16(block.data(), attributes::lineCount, lineCount);
    putLE16(block.data(), attributes::mode, 1);
    putLE16(block.data(), attributes::modeFlags, 1);
    putLE16(block.data(), attributes::bitsPerSample, 8);
    putLE16(block.data(), attributes::halftoneKind, 1);
    putLE16(block.data(), attributes::halftoneIndex, 5);
    putLE16(block.data(), attributes::resolution, resolution);
    // The same for both profiles: 2550 * 1000 / 300 and 5100 * 1000 / 600 are both 8500.
    putLE16(block.data(), attributes::windowWidth, 8500);
    putLE16(block.data(), attributes::windowHeight, windowHeight);
    putLE16(block.data(), attributes::spareWord2, 8);
    putLE16(block.data(), attributes::pageCodeWord, 1);
    putLE16(block.data(), attributes::spareWord3, 8);
    putLE16(block.data(), attributes::toneFlags, toneFlags);
    return block;
}

TEST_F(Defaults, EveryFieldOfBothProfilesOverABlockOfOnes) {
    struct Case {
        std::uint8_t model;
        std::uint8_t options;
        std::vector<std::uint8_t> expected;
    };
    // Only option bit 0x02 reaches toneFlags, as 0x20; 0xFD sets the other seven bits and gives 0.
    // The heights are 4050 * 1000 / 300 = 13500 and 7800 * 1000 / 600 = 13000.
    const Case cases[] = {
        {0x50, 0x00, expectedDefaults(2550, 4050, 300, 13500, 0)},
        {0x50, 0x02, expectedDefaults(2550, 4050, 300, 13500, 0x20)},
        {0x57, 0x00, expectedDefaults(5100, 7800, 600, 13000, 0)},
        {0x57, 0xFD, expectedDefaults(5100, 7800, 600, 13000, 0)},
        {0x57, 0x02, expectedDefaults(5100, 7800, 600, 13000, 0x20)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(identify({.modelCode = c.model, .options = c.options}), 1);
        // Filled with ones so that a field the call forgot to clear would differ from the expected
        // zero.
        std::vector<std::uint8_t> block(attributes::size, 0xFF);
        vDefaultAttribute(block.data());
        EXPECT_EQ(block, c.expected) << "model " << int(c.model) << " options " << int(c.options);
        EXPECT_TRUE(transport.commands.empty());
    }
}

TEST_F(Defaults, WindowIsTheLargestAreaOfTheCapabilityReport) {
    for (std::uint8_t model : {0x50, 0x57}) {
        ASSERT_EQ(identify({.modelCode = model}), 1);
        auto attributesBlock = freshBlock(attributes::size);
        vDefaultAttribute(attributesBlock.data());
        transport.queue(OP_INQUIRY, {0, inquiryData({.modelCode = model})});
        // No list buffers are attached, so this depends on the pointer fields of a fresh block
        // being null, which the report skips. Option bit 0x08 must be clear as well, or the report
        // would give the alternate area.
        auto capabilityBlock = freshBlock(capability::size);
        vScannerCapability(capabilityBlock.data());
        ASSERT_EQ(statusOf(capabilityBlock), 1);
        // Two separate calls work out this size. If they disagreed, a host could be handed a
        // default window that does not match the reported maximum.
        EXPECT_EQ(getLE16(attributesBlock.data(), attributes::windowWidth),
                  getLE16(capabilityBlock.data(), capability::maxWidth));
        EXPECT_EQ(getLE16(attributesBlock.data(), attributes::windowHeight),
                  getLE16(capabilityBlock.data(), capability::maxHeight));
    }
}

// The bed's size in thousandths truncates, and keeps its low 16 bits where it does not fit.
TEST_F(Defaults, BedSizeOfOtherProfilesTruncatesAndWraps) {
    struct Case {
        std::uint16_t base, bedMaxX, bedMaxY;
        std::uint16_t windowWidth, windowHeight;
    };
    // In the second case (999 + 1) * 1000 / 100 = 10000 fits, but (9999 + 1) * 1000 / 100 = 100000
    // does not, and 100000 - 65536 leaves 34464.
    for (const Case& c : {Case{360, 3061, 4000, 8505, 11113}, Case{100, 999, 9999, 10000, 34464}}) {
        ASSERT_EQ(identify(), 1);
        ModelProfile profile = profile300;
        profile.baseResolution = c.base;
        profile.bedMaxX = c.bedMaxX;
        profile.bedMaxY = c.bedMaxY;
        // Set after identify, which would replace it. The local profile has to stay alive until
        // the call returns.
        scanState.identity.profile = &profile;
        auto block = freshBlock(attributes::size);
        vDefaultAttribute(block.data());
        EXPECT_EQ(statusOf(block), 1);
        // bedMaxX and bedMaxY are the highest positions counted from 0, so the line width and line
        // count are one more.
        EXPECT_EQ(getLE16(block.data(), attributes::lineWidth), c.bedMaxX + 1) << c.base;
        EXPECT_EQ(getLE16(block.data(), attributes::lineCount), c.bedMaxY + 1) << c.base;
        EXPECT_EQ(getLE16(block.data(), attributes::resolution), c.base);
        EXPECT_EQ(getLE16(block.data(), attributes::windowWidth), c.windowWidth) << c.base;
        EXPECT_EQ(getLE16(block.data(), attributes::windowHeight), c.windowHeight) << c.base;
    }
}

}  // namespace
}  // namespace quillon::test
