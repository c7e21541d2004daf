// The pass geometry: the window in base pixels (cut at the bed's edge), the mode page's
// resolution, and the interpolation bits of the start byte, as DATA STATUS reports them.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace talvex::test {
namespace {

// Each test powers on with the model it needs, since the size of the bed and the base resolution
// depend on it.
class Geometry : public DeviceTest {};

// Width and height are sent as extent minus one, so 2549 stands for 2550 pixels. The expected w is
// in bytes per line, which equals pixels for grey but not for bi-level.
struct GeometryCase {
    const char* what;
    const char* settings;
    std::uint8_t percent;
    std::uint16_t left, top, width, height;  // as SET WINDOW carries them
    std::uint8_t start;
    unsigned w, h;
};

TEST_F(Geometry, WidthAndHeightFollowTheResolutionRule) {
    // The extent is cut at the bed first, then scaled and truncated: at 33%, 2550 gives 841.5 and
    // so 841. From left 2500 only 50 pixels remain, which become 25 at 50%. With interpolation 67%
    // counts twice: 4050 lines become 5427, while 2550 across would exceed the base and stays at
    // 2550. Packed bi-level lines round up instead, 2550 / 8 = 318.75 giving 319 bytes.
    const GeometryCase cases[] = {
        {"300-dpi class, whole bed at base", "model=300", 100, 0, 0, 2549, 4049, 0x41, 2550, 4050},
        {"whole bed, interpolation bits: across at base, down at 600", "model=300", 100, 0, 0, 2549, 4049,
         0xC1, 2550, 8100},
        {"alternate area, interpolation bits", "model=300", 100, 0, 0, 2399, 2999, 0xC1, 2400, 6000},
        {"150 dpi", "model=300", 50, 0, 0, 2549, 4049, 0x41, 1275, 2025},
        {"99 dpi truncates", "model=300", 33, 0, 0, 2549, 4049, 0x41, 841, 1336},
        {"402 dpi asked as 201 with interpolation", "model=300", 67, 0, 0, 2549, 4049, 0xC1, 2550, 5427},
        {"offsets do not change the size", "model=300", 100, 300, 600, 599, 899, 0x41, 600, 900},
        {"the rest of the bed from an offset is cut at the edge", "model=300", 100, 300, 1000, 2250, 3050,
         0x41, 2250, 3050},
        {"cut at the edge, then scaled", "model=300", 50, 2500, 0, 2549, 4049, 0x41, 25, 2025},
        {"600-dpi class, whole bed at base", "model=600", 100, 0, 0, 5099, 7799, 0x41, 5100, 7800},
        {"600-dpi class, interpolation bits", "model=600", 100, 0, 0, 5099, 7799, 0xC1, 5100, 15600},
        {"600-dpi class, 402 dpi as 67%", "model=600", 67, 0, 0, 5099, 7799, 0x41, 3417, 5226},
        {"bi-level: W counts bytes of packed lines", "model=300", 100, 0, 0, 2549, 4049, 0x01, 319, 4050},
        {"one pixel at 3 dpi rounds to nothing", "model=300", 1, 0, 0, 0, 0, 0x41, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        powerOn(std::string(c.settings) + "; warmup-ms=0; data-ready-ms=0");
        // The height limit in the mode page follows the model, because the bed has 4050 lines in
        // one class and 7800 in the other.
        const std::uint16_t lines = device->configuration().optics.bedLines;
        ASSERT_EQ(modeSelect(modePage(c.percent, lines)), 0u);
        ASSERT_EQ(setWindow(windowList(c.left, c.top, c.width, c.height)), 0u);
        ASSERT_EQ(start(c.start), 0u);
        EXPECT_EQ(dataStatus(), (std::array<unsigned, 3>{0, c.w, c.h}));
    }
}

// A page scanned at resolution R, at either rule, comes out with the page's proportions.
TEST_F(Geometry, ThePageKeepsItsProportions) {
    powerOn("model=300; warmup-ms=0; data-ready-ms=0");
    ASSERT_EQ(modeSelect(modePage(100)), 0u);
    ASSERT_EQ(setWindow(windowList(0, 0, 2549, 4049)), 0u);
    ASSERT_EQ(start(0xC1), 0u);
    const PassParameters& pass = device->passes().back();
    // The two resolutions differ, so each extent must be divided by its own: 2550 / 300 is 8.5
    // inches and 8100 / 600 is 13.5 inches.
    EXPECT_EQ(pass.resolutionX, 300);
    EXPECT_EQ(pass.resolutionY, 600);
    EXPECT_DOUBLE_EQ(pass.width / double(pass.resolutionX), 8.5);
    EXPECT_DOUBLE_EQ(pass.lines / double(pass.resolutionY), 13.5);
    // The sample spacing has to follow the same split, with lines half as far apart as pixels, or
    // the chart would come out stretched.
    const SampleGrid grid = pass.grid();
    EXPECT_DOUBLE_EQ(grid.pitchX, 1 / 300.0);
    EXPECT_DOUBLE_EQ(grid.pitchY, 1 / 600.0);
}

TEST_F(Geometry, DataStatusSendsWidthAndHeightLowByteFirst) {
    powerOn("model=300; warmup-ms=0; data-ready-ms=0");
    startScan(0xC1, modePage(100, 3000), 2549, 2999);
    // Byte 0 is the ready status, then F6 09 reads as 0x09F6 = 2550 and 70 17 as 0x1770 = 6000,
    // the 3000 lines of the window doubled by interpolation.
    Reply r = run({0x0F, 0, 0, 0, 6, 0}, {}, 6);
    EXPECT_EQ(r.in, (Bytes{0x00, 0xF6, 0x09, 0x70, 0x17, 0x00}));  // W 2550, H 6000
}

}  // namespace
}  // namespace talvex::test
