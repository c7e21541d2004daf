// The offer as the driver reports it, and the reading of the report's bits.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "offer/scanner_offer.h"

namespace quillon::host::test {
namespace {

// Checks how the driver's report becomes a ScannerOffer, from three sides. One test reads the
// offer through offerOf for two scanner settings and compares it with named values. A second feeds
// hand-made report blocks straight to fillOffer, so that single bits and list entries can be
// varied without a driver. The last gives valueRun short lists to show when a list counts as an
// even range, the reading on which the first test's contrast, brightness and exposure checks rest.
TEST(ScannerOffer, NamedValuesFromTheDriversReport) {
    struct Case {
        const char* settings;
        std::uint16_t modelId, base, maxWidth, maxHeight;
    };
    const Case cases[] = {
        {"model=300", QUILLON_MODEL_300, 300, 8500, 13500},
        {"model=600", QUILLON_MODEL_600, 600, 8500, 13000},
    };
    for (const Case& c : cases) {
        ScannerOffer offer;
        // A failed ASSERT returns from the whole test, so no later check reads an offer that was
        // not filled and the remaining settings are not tried.
        ASSERT_TRUE(offerOf(c.settings, offer)) << c.settings;
        EXPECT_EQ(offer.modelId, c.modelId) << c.settings;
        EXPECT_EQ(offer.baseResolution(), c.base) << c.settings;
        EXPECT_EQ(offer.maxWidth, c.maxWidth) << c.settings;
        EXPECT_EQ(offer.maxHeight, c.maxHeight) << c.settings;
        EXPECT_TRUE(offer.colour()) << c.settings;
        // Lists A, B and C as the header documents them: contrast, brightness, exposure.
        ValueRun contrast = valueRun(offer.contrast), brightness = valueRun(offer.brightness),
                 exposure = valueRun(offer.exposure);
        // The size is checked beside the run because both must agree: -42 to 49 in steps of 7 is
        // 91 / 7 + 1 = 14 values.
        EXPECT_EQ(offer.contrast.size(), QUILLON_LIST_A_ENTRIES);
        EXPECT_EQ(contrast.first, -42);
        EXPECT_EQ(contrast.step, 7);
        EXPECT_EQ(contrast.last, 49);
        EXPECT_EQ(offer.brightness.size(), QUILLON_LIST_B_ENTRIES);
        EXPECT_EQ(brightness.first, -100);
        EXPECT_EQ(brightness.last, 100);
        EXPECT_EQ(offer.exposure.size(), QUILLON_LIST_C_ENTRIES);
        EXPECT_EQ(exposure.first, -18);
        EXPECT_EQ(exposure.step, 3);
        EXPECT_EQ(exposure.last, 699);
        // Rising, each once, with the driver's adjusted values among them.
        EXPECT_TRUE(std::is_sorted(offer.resolutions.begin(), offer.resolutions.end())) << c.settings;
        // is_sorted lets equal neighbours pass, so this search for a repeated pair is what makes
        // the order strictly rising. It finds every duplicate only because the list is already
        // sorted.
        EXPECT_EQ(std::adjacent_find(offer.resolutions.begin(), offer.resolutions.end()),
                  offer.resolutions.end());
        // An initializer list needs one element type, so the 16-bit base is widened to unsigned to
        // stand beside the literals.
        for (unsigned dpi : {100u, 200u, 400u, 800u, unsigned{c.base}})
            EXPECT_TRUE(offer.offersResolution(dpi)) << c.settings << ": " << dpi;
        ASSERT_EQ(offer.halftones.size(), std::size_t{QUILLON_HALFTONE_PATTERNS}) << c.settings;
        // Number equal to index means that the list starts at 0, has no gaps and keeps the
        // patterns in order.
        for (std::size_t i = 0; i < offer.halftones.size(); ++i) {
            EXPECT_EQ(offer.halftones[i].number, i);
            EXPECT_GE(offer.halftones[i].side, 1u);
            EXPECT_LE(offer.halftones[i].side, QUILLON_MAX_CUSTOM_PATTERN_SIDE);
        }
        EXPECT_EQ(offer.alternateWidth, 8000) << c.settings;
        EXPECT_EQ(offer.alternateHeight, 10000) << c.settings;
        EXPECT_EQ(offer.defaults.windowHeight, c.maxHeight) << c.settings;
    }
}

// The report's bits, each read with the header's constant.
TEST(ScannerOffer, ReportBitsAndLists) {
    QuillonDeviceInfoBlock info{};
    QuillonCapabilityBlock normal{}, alternate{};
    QuillonScanAttributeBlock defaults{};
    // Number and side byte alternate. 0x22 is read as a side of 2, while 0x30 has a zero half and
    // so drops pattern 3.
    const std::vector<std::uint8_t> pairs = {0, 0x88, 12, 0x44, 3, 0x30, 11, 0x22};
    struct Case {
        std::uint16_t modeBits, halftoneBits;
        bool colour;
        std::size_t patterns;  // only 0 and 11: 12 is no pattern, a side of 0 is none
    };
    // The last two rows' halftone bits, 0x0005 and 0x0007, differ only in 0x0002, so that bit
    // alone decides whether the same pairs are listed.
    const Case cases[] = {
        {0x000F, QUILLON_CAP_HALFTONE_PATTERNS, true, 2},
        {0x0007, 0x0005, false, 0},  // a channel short of colour; patterns not listed
        {0x0001, 0x0007, false, 2},
    };
    for (const Case& c : cases) {
        ScannerOffer offer;
        // Set before fillOffer, which has to tidy what it finds there: the 0 goes, the second 300
        // goes and the rest is sorted, leaving 75, 150, 300.
        offer.resolutions = {300, 0, 75, 300, 150};
        normal.modeBits = c.modeBits;
        normal.halftoneBits = c.halftoneBits;
        fillOffer(offer, info, normal, alternate, defaults, pairs);
        EXPECT_EQ(offer.colour(), c.colour) << c.modeBits;
        EXPECT_EQ(offer.halftones.size(), c.patterns) << c.halftoneBits;
        EXPECT_EQ(offer.resolutions, (std::vector<std::uint16_t>{75, 150, 300}));
    }
    ScannerOffer offer;
    normal.halftoneBits = QUILLON_CAP_HALFTONE_PATTERNS;
    fillOffer(offer, info, normal, alternate, defaults, pairs);
    // Must be an ASSERT, since the lines below index the second entry.
    ASSERT_EQ(offer.halftones.size(), 2u);
    EXPECT_EQ(offer.halftones[1].number, 11);
    EXPECT_EQ(offer.halftones[1].side, 2);
    EXPECT_TRUE(offer.offersHalftone(11));
    EXPECT_FALSE(offer.offersHalftone(3));
}

TEST(ScannerOffer, ValueRuns) {
    struct Case {
        std::vector<std::int32_t> values;
        bool present;
        std::int32_t first, step, last;
    };
    // In {1, 2, 4} the steps are 1 and then 2, so there is no common step.
    const Case cases[] = {
        {{-42, -35, -28}, true, -42, 7, -28},
        {{1, 2, 4}, false, 0, 0, 0},  // no arithmetic run
        {{5}, false, 0, 0, 0},        // one value is no range
        {{}, false, 0, 0, 0},
        {{3, 1}, false, 0, 0, 0},  // falling
    };
    for (const Case& c : cases) {
        ValueRun run = valueRun(c.values);
        EXPECT_EQ(run.present(), c.present) << c.values.size();
        // Rows without a run hold zeros only to fill the struct; they are not compared.
        if (c.present) {
            EXPECT_EQ(run.first, c.first);
            EXPECT_EQ(run.step, c.step);
            EXPECT_EQ(run.last, c.last);
        }
    }
}

}  // namespace
}  // namespace quillon::host::test
