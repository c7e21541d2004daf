// What a request really gives: the resolution of its pixels and a bi-level line's width, from
// the rules alone and against the lines the driver makes of the same request.
#include "plan/geometry.h"

#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace quillon::host::test {
namespace {

ScannerOffer bed(std::uint16_t base) {
    ScannerOffer offer;
    offer.defaults.resolution = base;
    offer.maxWidth = 8500;
    offer.maxHeight = 13500;
    return offer;
}

ScanPlan wholeBed(unsigned resolution) {
    ScanPlan plan;
    plan.resolution = resolution;
    plan.windowWidth = 8500;
    plan.windowHeight = 13500;
    return plan;
}

TEST(Geometry, EffectiveResolution) {
    struct Case {
        std::uint32_t asked, base, made;
    };
    const Case cases[] = {
        {100, 300, 99},  {200, 300, 201},   {400, 300, 402}, {800, 300, 804},
        {300, 300, 300}, {75, 600, 72},  // whole percent of 600: steps of 6
        {150, 600, 150}, {1200, 600, 1200}, {5, 300, 3},     {2, 50, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectiveResolution(c.asked, c.base), c.made) << c.asked << " of " << c.base;
}

TEST(Geometry, TrueResolutionFromThePixels) {
    // The whole bed of the 300-dpi class: 100 dpi gives 841 x 1336 pixels, really 99 dpi.
    struct Case {
        unsigned asked;
        std::uint32_t pixels, lines;
        std::uint32_t across, down;
    };
    const Case cases[] = {
        {300, 2550, 4050, 300, 300}, {100, 841, 1336, 99, 99},  {200, 1708, 2713, 201, 201},
        {600, 5100, 8100, 600, 600}, {100, 900, 1336, 106, 99},  // a geometry that disagrees decides
    };
    for (const Case& c : cases) {
        Resolution real = trueResolution(wholeBed(c.asked), bed(300), c.pixels, c.lines);
        EXPECT_EQ(real.across, c.across) << c.asked;
        EXPECT_EQ(real.down, c.down) << c.asked;
    }
    Resolution none = trueResolution(wholeBed(150), bed(0), 10, 10);
    EXPECT_EQ(none.across, 150u);  // without a base resolution the request stands
    EXPECT_EQ(expectedPixelsAcross(wholeBed(150), bed(0)), 0u);
}

// The rules against the driver: each request started for real, its pass's geometry read.
TEST(Geometry, AgreesWithTheDriversLines) {
    struct Case {
        const char* settings;
        ScanMode mode;
        unsigned resolution;
        std::uint16_t left, top, width, height;  // thousandths of an inch
    };
    const Case cases[] = {
        {"model=300", ScanMode::Gray, 300, 0, 0, 8500, 13500},
        {"model=300", ScanMode::Gray, 100, 0, 0, 8500, 13500},
        {"model=300", ScanMode::Gray, 200, 394, 787, 2362, 1575},
        {"model=300", ScanMode::Gray, 1200, 0, 0, 787, 591},
        {"model=300", ScanMode::Lineart, 100, 0, 0, 2000, 1000},
        {"model=300", ScanMode::Lineart, 200, 0, 0, 2008, 1614},
        {"model=300", ScanMode::Halftone, 75, 100, 100, 1999, 999},
        {"model=300", ScanMode::Lineart, 800, 0, 0, 501, 300},
        {"model=600", ScanMode::Gray, 75, 0, 0, 1000, 394},
        {"model=600", ScanMode::Lineart, 400, 0, 0, 1234, 500},
        {"model=600", ScanMode::Gray, 2400, 0, 0, 300, 200},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.settings) + " at " + std::to_string(c.resolution) + " dpi, width " +
                           std::to_string(c.width);
        ScannerOffer offer;
        ASSERT_TRUE(offerOf(c.settings, offer)) << what;
        ScanPlan plan;
        plan.mode = c.mode;
        plan.scannerBits = plan.bilevel() ? 1 : 8;
        plan.resolution = c.resolution;
        plan.windowLeft = c.left;
        plan.windowTop = c.top;
        plan.windowWidth = c.width;
        plan.windowHeight = c.height;
        plan.halftoneKind =
            c.mode == ScanMode::Halftone ? QUILLON_HALFTONE_BUILT_IN : QUILLON_HALFTONE_THRESHOLD;
        QuillonScanAttributeBlock block = offer.defaults;
        applyPlan(plan, block);
        vScannerStartScan(&block);
        ASSERT_EQ(+block.header.status, QUILLON_STATUS_SUCCESS) << what;
        std::uint32_t lineWidth = block.lineWidth, lines = block.lineCount;
        QuillonBlockHeader abort{};
        vScannerAbortScan(&abort);

        std::uint32_t pixels = expectedPixelsAcross(plan, offer);
        if (plan.bilevel())
            EXPECT_EQ(lineWidth, (pixels + 7) / 8) << what;  // bytes, the last one partly filled
        else
            EXPECT_EQ(lineWidth, pixels) << what;
        // The pixels made bear the effective resolution out on both edges.
        Resolution real = trueResolution(plan, offer, pixels, lines);
        std::uint32_t made = effectiveResolution(c.resolution, offer.baseResolution());
        EXPECT_EQ(real.across, made) << what;
        EXPECT_EQ(real.down, made) << what;
    }
}

}  // namespace
}  // namespace quillon::host::test
