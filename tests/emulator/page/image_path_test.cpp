// The image path: channel, area filter, levels, tone table, sample width and bi-level output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart.h"
#include "device_fixture.h"
#include "halftone.h"
#include "identity.h"
#include "pass.h"
#include "pass_setup.h"
#include "scene.h"

namespace talvex::test {
namespace {

// Drives an emulated scanner as a host would and compares the bytes it returns with values worked
// out from the document on the bed. The fixture's two scan helpers send the mode page, then the
// window, then the start, and size the read from the pass that the start has just added to the
// device's list. Settings made earlier, such as a tone table or sample width, carry over into
// those scans, so a test sends them after powerOn and before the helper. The plain tests further
// down skip the device: they check the disc area formula, the line sources, the rounding helper
// and the pass renderer directly, each against a simpler or independent calculation.
class ImagePath : public DeviceTest {
protected:
    // One line of `width` base pixels from line `top`, at 100% unless told.
    Bytes scanLine(std::uint8_t startByte, std::uint16_t top, std::uint16_t left = 0,
                   std::uint16_t width = 2549, std::uint8_t windowMode = 0x08,
                   const Bytes& page = modePage()) {
        // The three commands go in this order because the start takes up the page and window set
        // before it. The window list holds extents one less than the count: a height of 0 is one
        // line, and the default width of 2549 covers 2550 base pixels, 8.5 inches at 300 dpi.
        EXPECT_EQ(modeSelect(page), 0u);
        EXPECT_EQ(setWindow(windowList(left, top, width, 0, windowMode)), 0u);
        EXPECT_EQ(start(startByte), 0u);
        // The line length comes from the pass, not from the width argument, since it changes with
        // resolution, sample width and bi-level packing.
        const std::uint32_t bytes = device->passes().back().lineBytes();
        Reply r = read(1, bytes);
        EXPECT_EQ(r.result, 0u);
        return r.in;
    }
    // The first lines and base pixels of the bed, every line of the pass.
    Bytes scanLines(std::uint8_t startByte, std::uint16_t lines, std::uint8_t windowMode = 0x08,
                    const Bytes& page = modePage(), std::uint16_t basePixels = 16) {
        EXPECT_EQ(modeSelect(page), 0u);
        // The counts are reduced by one for the window list, so neither lines nor basePixels may
        // be 0: the subtraction would give -1.
        EXPECT_EQ(setWindow(windowList(0, 0, basePixels - 1, lines - 1, windowMode)), 0u);
        EXPECT_EQ(start(startByte), 0u);
        // The pass holds lines and columns after scaling: 2 base lines at 50% become one, so the
        // read must use pass.lines and not the argument.
        const PassParameters& pass = device->passes().back();
        Reply r = read(pass.lines, pass.lines * pass.lineBytes());
        EXPECT_EQ(r.result, 0u);
        return r.in;
    }
    // Two-byte samples arrive low byte first: FF 03 reads as 1023. The index counts samples, not
    // bytes.
    static unsigned sample16(const Bytes& line, std::size_t i) {
        return line[2 * i] | (line[2 * i + 1] << 8);
    }
};

// Base-pixel column at the middle of a chart feature that starts at x inches and is w wide.
std::size_t middle(double x, double w) { return static_cast<std::size_t>((x + w / 2) * 300); }

TEST_F(ImagePath, GreyStepsComeOutAtTheirValues) {
    powerOn();
    // Thirty base lines are 0.1 inch, which puts the scan line inside the steps and clear of their
    // top edge. Start byte 0x41 asks for the monochrome grey pass.
    const Bytes line = scanLine(0x41, static_cast<std::uint16_t>(chart::kStepTop * 300 + 30));
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(line[middle(chart::kStepLeft + k * chart::kStepPitch, chart::kStepWidth)],
                  (k * 255 + 5) / 10)
            << "step " << k;
    EXPECT_EQ(line[10], 255) << "the lid is white";
}

TEST_F(ImagePath, EachPassDeliversItsChannel) {
    powerOn();
    // The four scans share one line of the bed and differ only in the start byte: 0x41 is
    // luminance, 0x49 red, 0x51 green and 0x59 blue.
    const auto top = static_cast<std::uint16_t>(chart::kPatchTop * 300 + 30);
    const Bytes lum = scanLine(0x41, top), red = scanLine(0x49, top), green = scanLine(0x51, top),
                blue = scanLine(0x59, top);
    for (int k = 0; k < 10; ++k) {
        const Rgb c = chart::kPatchColours[k];
        const std::size_t x = middle(chart::kPatchLeft + k * chart::kPatchPitch, chart::kPatchWidth);
        EXPECT_EQ(red[x], c.r) << "patch " << k;
        EXPECT_EQ(green[x], c.g) << "patch " << k;
        EXPECT_EQ(blue[x], c.b) << "patch " << k;
        // Luminance is weighted from the unrounded colour and rounded once at the end. The three
        // weights add up to 1, so a neutral patch keeps its value.
        EXPECT_EQ(lum[x], std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b)) << "patch " << k;
    }
}

TEST_F(ImagePath, TheRampRisesEvenlyAcrossTheChart) {
    powerOn();
    const Bytes line = scanLine(0x41, static_cast<std::uint16_t>(chart::kRampTop * 300 + 30));
    const auto left = static_cast<std::size_t>(chart::kRampLeft * 300),
               right = static_cast<std::size_t>(chart::kRampRight * 300);
    for (std::size_t x = left; x < right; x += 37) {
        // The average of a linear ramp over a cell equals its value at the cell's centre, hence x
        // + 0.5. Rounding to a whole level can be off by 0.5, and the last 0.01 leaves room for
        // floating-point error.
        const double expected = 255.0 * (x + 0.5 - left) / (right - left);
        EXPECT_NEAR(line[x], expected, 0.51) << "column " << x;
    }
}

TEST_F(ImagePath, ToneTablesApplyPerChannel) {
    powerOn();
    Bytes invert(256);
    // The inverting table makes its use plain to see: step 3 is 76.5, delivered as 77, and turns
    // into 178.
    for (int i = 0; i < 256; ++i) invert[i] = static_cast<std::uint8_t>(255 - i);
    ASSERT_EQ(toneTable(0x40, invert), 0u);  // channel 1 only
    const auto top = static_cast<std::uint16_t>(chart::kStepTop * 300 + 30);
    const std::size_t step3 = middle(chart::kStepLeft + 3 * chart::kStepPitch, chart::kStepWidth);
    EXPECT_EQ(scanLine(0x41, top)[step3], 77) << "monochrome keeps the identity";
    EXPECT_EQ(scanLine(0x49, top)[step3], 255 - 77);
    // Code 0x00 reaches the monochrome pass, which the channel 1 table left alone. The table
    // outlasts the mode select that scanLine sends before each scan.
    ASSERT_EQ(toneTable(0x00, invert), 0u);
    EXPECT_EQ(scanLine(0x41, top)[step3], 255 - 77);
}

TEST_F(ImagePath, LevelsStretchBetweenShadowAndHighlight) {
    powerOn();
    const auto top = static_cast<std::uint16_t>(chart::kStepTop * 300 + 30);
    // Shadow 51 and highlight 204 leave a span of 153, and midpoint 128 keeps the curve straight.
    const Bytes line = scanLine(0x41, top, 0, 2549, 0x08, modePage(100, 4050, 51, 204, 128));
    // Step 3 is 76.5, and (76.5 - 51) / 153 * 255 = 42.5, delivered as 43. Step 2 sits on the
    // shadow and gives 0, step 8 sits on the highlight and gives 255, and the steps outside them
    // are clipped to those ends.
    const int expected[11] = {0, 0, 0, 43, 85, 128, 170, 213, 255, 255, 255};
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(line[middle(chart::kStepLeft + k * chart::kStepPitch, chart::kStepWidth)], expected[k])
            << "step " << k;
}

TEST_F(ImagePath, TheMidpointBendsTheCurve) {
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(64));
    // With the ends at 0 and 255 only the midpoint acts: input 64 is raised to half scale. The
    // exact result, 127.5, lies between two levels, so the tolerance accepts 127 or 128.
    const Bytes lifted = scanLines(0x41, 1, 0x08, modePage(100, 4050, 0, 255, 64));
    EXPECT_NEAR(lifted[0], 127.5, 0.5) << "the midpoint maps to middle grey";
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(64));
    EXPECT_EQ(scanLines(0x41, 1, 0x08, modePage(100, 4050, 0, 255, 128))[0], 64)
        << "a centred midpoint is straight";
}

TEST_F(ImagePath, SampleWidthsFollowTheExtendedSettings) {
    struct Width {
        std::uint8_t code;
        unsigned grey128, white;
        bool twoBytes;
    };
    // Each expected grey is 128/255 of the top sample value, rounded: 128 * 15 / 255 = 7.5 gives
    // 8, 128 * 1023 / 255 = 513.5 gives 514, and 128 * 4095 / 255 = 2055.5 gives 2056.
    for (const Width& w : {Width{0, 128, 255, false}, Width{1, 8, 15, false}, Width{2, 514, 1023, true},
                           Width{4, 2056, 4095, true}}) {
        SCOPED_TRACE(static_cast<int>(w.code));
        powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(128, 8, 8));
        // The width has to be set before the scan starts, because the pass takes it over at that
        // point.
        ASSERT_EQ(extended(w.code), 0u);
        const Bytes lines = scanLines(0x41, 1);
        // Samples with a top value of 15 still take a whole byte each, so 16 pixels make 16 bytes.
        // Only the two wider settings double the line.
        EXPECT_EQ(device->passes().back().lineBytes(), w.twoBytes ? 32u : 16u);
        EXPECT_EQ(dataStatus()[1], 16u) << "W counts pixels";
        EXPECT_EQ(w.twoBytes ? sample16(lines, 0) : lines[0], w.grey128);
        // The document is 8 pixels wide, so sample 12 falls on the lid and shows the full-scale
        // value of each width.
        EXPECT_EQ(w.twoBytes ? sample16(lines, 12) : lines[12], w.white)
            << "beyond the document lies the lid";
    }
}

TEST_F(ImagePath, WideToneTablesAreInTheSampleRange) {
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(128, 8, 8));
    // The wider samples are chosen before the table is sent, since the table's size and range
    // follow from them: 1024 entries of two bytes, 2048 bytes in all.
    ASSERT_EQ(extended(2), 0u);
    Bytes table(2048);
    // Entries are stored low byte first and stay within 0 to 1023. Entry 0 is 1023, stored as FF
    // 03.
    for (int i = 0; i < 1024; ++i)
        table[2 * i] = static_cast<std::uint8_t>(1023 - i), table[2 * i + 1] = (1023 - i) >> 8;
    ASSERT_EQ(toneTable(0x01, table), 0u);
    const Bytes lines = scanLines(0x41, 1);
    // Grey 128 becomes 514 at this width before the lookup, and the inverted table turns it into
    // 509.
    EXPECT_EQ(sample16(lines, 0), 1023u - 514u);
    EXPECT_EQ(sample16(lines, 12), 0u);
}

TEST_F(ImagePath, BiLevelThresholdsAt128AfterTheToneTable) {
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(127, 10, 1));
    // A set bit is black and the first pixel is the highest bit: ten black pixels fill FF and the
    // top two bits of the next byte, C0. The six pixels of lid after them stay 0.
    EXPECT_EQ(scanLines(0x01, 1), (Bytes{0xFF, 0xC0})) << "127 is black; the lid beyond 10 pixels is white";
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(128, 16, 1));
    EXPECT_EQ(scanLines(0x01, 1), (Bytes{0x00, 0x00}));
    Bytes darker(256);
    // Halving takes 128 down to 64. The pixels turn black only if the table is applied before the
    // comparison with 128.
    for (int i = 0; i < 256; ++i) darker[i] = static_cast<std::uint8_t>(i / 2);
    ASSERT_EQ(toneTable(0x00, darker), 0u);
    EXPECT_EQ(scanLines(0x01, 1), (Bytes{0xFF, 0xFF}));
}

TEST_F(ImagePath, HalftonesUseTheNumberedOrTheCustomPattern) {
    powerOn("warmup-ms=0; data-ready-ms=0", uniformDocument(150, 16, 4));
    // Pattern 11 is 44 212 / 156 100: grey 150 gives 0 1 0 1 on even lines, 1 0 1 0 on odd ones.
    const Bytes builtIn = scanLines(0x01, 4, 0x09, modePage(100, 4050, 0, 255, 128, 11));
    // A pixel is black where the grey is below its pattern entry. 150 against 44 212 gives 0 1,
    // and against 156 100 gives 1 0, which repeated over eight pixels are 55 and AA.
    EXPECT_EQ(builtIn, (Bytes{0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA}));

    // The custom pattern travels in the window list, which scanLines has no argument for, so the
    // commands are sent one by one here.
    ASSERT_EQ(modeSelect(modePage(100, 4050, 0, 255, 128, 11, 0x9B)), 0u);
    // This window is 16 pixels by 2 lines. Grey 150 is below 200 and not below 0, so the first
    // line is 1 0 1 0, AA, and the second is 55: the reverse of pattern 11, which shows that the
    // custom one was used.
    ASSERT_EQ(setWindow(windowList(0, 0, 15, 1, 0x09, {200, 0, 0, 200}, 2)), 0u);
    ASSERT_EQ(start(0x01), 0u);
    EXPECT_EQ(read(2, 4).in, (Bytes{0xAA, 0xAA, 0x55, 0x55}));

    // Window mode 0x08 in place of 0x09 switches the halftone off. Grey 150 is not below 128, so
    // both bytes are white.
    const Bytes threshold = scanLines(0x01, 1, 0x08, modePage(100, 4050, 0, 255, 128, 11));
    EXPECT_EQ(threshold, (Bytes{0x00, 0x00})) << "a plain window thresholds whatever the page's pattern";
}

// Each sample averages the document over its cell: a 600-dpi checkerboard under 300-dpi cells
// is middle grey, and an edge halfway through a 150-dpi cell gives half its darkness.
TEST_F(ImagePath, SamplesAreAreaAveragesOfTheDocument) {
    Raster checker;
    checker.width = 64, checker.height = 64, checker.channels = 1, checker.dpiX = checker.dpiY = 600;
    // A 300-dpi cell covers 2 by 2 of these pixels, two black and two white in any position. The
    // mean is 127.5, delivered as 128; picking a single pixel would give 0 or 255.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) checker.samples.push_back(((x + y) % 2) ? 65535 : 0);
    powerOn("warmup-ms=0; data-ready-ms=0", rasterDocument(checker, "checker"));
    const Bytes line = scanLines(0x41, 2);
    // Two lines of 16 samples were read, so the 32 samples cover both rows.
    for (int x = 0; x < 32; ++x) EXPECT_EQ(line[x], 128) << "sample " << x;

    Raster edge;
    edge.width = 64, edge.height = 8, edge.channels = 1, edge.dpiX = edge.dpiY = 300;
    // The first white column is 61, an odd number, so that the edge falls inside a two-pixel cell
    // and not between two cells.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) edge.samples.push_back(x < 61 ? 0 : 65535);
    powerOn("warmup-ms=0; data-ready-ms=0", rasterDocument(edge, "edge"));
    // At 50% the 80 base pixels become 40 samples and the 2 base lines become 1. Sample 30 covers
    // columns 60 and 61, one black and one white, while samples 29 and 31 lie wholly on one side.
    const Bytes half = scanLines(0x41, 2, 0x08, modePage(50), 80);
    EXPECT_EQ(half.size(), 40u);
    EXPECT_EQ(half[29], 0);
    EXPECT_EQ(half[30], 128);
    EXPECT_EQ(half[31], 255);
}

// The area as first written: both ends' antiderivatives for every piece, whether a side
// follows the circle or not. The emulator's samples depend on every bit of it.
double discBoxAreaAsWritten(double r, double x0, double x1, double y0, double y1) {
    // This is the integral of the half-chord sqrt(r * r - x * x). The clamp keeps asin within its
    // domain, and the max stops a tiny negative rounding result from turning the square root into
    // NaN.
    const auto antiderivative = [r](double x) {
        x = std::clamp(x, -r, r);
        return 0.5 * (x * std::sqrt(std::max(0.0, r * r - x * x)) + r * r * std::asin(x / r));
    };
    // Clipping to the disc's bounding square keeps x within the circle. A box that misses the
    // square or only touches it ends with no width or height and returns exactly 0.
    x0 = std::max(x0, -r), x1 = std::min(x1, r);
    y0 = std::max(y0, -r), y1 = std::min(y1, r);
    if (x1 <= x0 || y1 <= y0) return 0;
    // Two ends plus at most four crossings, since each of the two horizontal sides can meet the
    // circle at s and at -s.
    double breaks[6] = {x0, x1};
    int n = 2;
    for (double y : {y0, y1}) {
        // A side at or beyond the top or bottom of the disc has no crossing that could split the
        // box.
        if (std::abs(y) >= r) continue;
        const double s = std::sqrt(r * r - y * y);
        if (s > x0 && s < x1) breaks[n++] = s;
        if (-s > x0 && -s < x1) breaks[n++] = -s;
    }
    // The crossings were added in no set order. The pieces below are taken from neighbouring
    // entries, so they have to ascend.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && breaks[j - 1] > breaks[j]; --j) std::swap(breaks[j - 1], breaks[j]);
    double area = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        if (b <= a) continue;
        // No side crosses the circle inside a piece, so testing the midpoint settles for the whole
        // piece whether the box side or the arc bounds it.
        const double m = 0.5 * (a + b);
        const double h = std::sqrt(std::max(0.0, r * r - m * m));
        const bool upperFlat = y1 < h;
        const bool lowerFlat = y0 > -h;
        // Here the box lies wholly above or below the disc, so the piece adds nothing; without the
        // skip it would subtract area.
        if ((upperFlat ? y1 : h) <= (lowerFlat ? y0 : -h)) continue;
        const double chord = antiderivative(b) - antiderivative(a);
        // The lower arc mirrors the upper one, so its integral is -chord: a piece bounded by arcs
        // on both sides adds twice the chord. The order of operations counts, as the result is
        // compared bit for bit.
        area += (upperFlat ? y1 * (b - a) : chord) - (lowerFlat ? y0 * (b - a) : -chord);
    }
    return area;
}

TEST(DiscArea, GivesTheStraightFormulasValueBitForBit) {
    // Cells of three pitches over a disc and past its edge, as the lines of a scan cut it.
    const double r = 0.37;
    for (const double pitch : {1.0 / 75, 1.0 / 300, 1.0 / 1200}) {
        // The grid starts two pitches before the disc, and the four extra cells carry it past the
        // far edge. At 1/75 inch, 0.74 * 75 = 55.5 gives 59 cells, which end 57 pitches after the
        // disc's left edge.
        const int cells = static_cast<int>(2 * r / pitch) + 4;
        for (int row = 0; row < cells; row += 3)
            for (int col = 0; col < cells; ++col) {
                const double x0 = -r - 2 * pitch + col * pitch, y0 = -r - 2 * pitch + row * pitch;
                // ASSERT_EQ and not a tolerance: a difference in the last bit can shift a sample.
                ASSERT_EQ(discBoxArea(r, x0, x0 + pitch, y0, y0 + pitch),
                          discBoxAreaAsWritten(r, x0, x0 + pitch, y0, y0 + pitch))
                    << "pitch " << pitch << ", cell " << col << ", line " << row;
            }
    }
}

TEST(DiscArea, IsExactForWholeQuarterAndPartialBoxes) {
    const double r = 1.5, pi = std::acos(-1.0);
    EXPECT_NEAR(discBoxArea(r, -2, 2, -2, 2), pi * r * r, 1e-12);
    EXPECT_NEAR(discBoxArea(r, 0, 2, 0, 2), pi * r * r / 4, 1e-12);
    // The box's farthest corner is about 0.56 from the centre, inside the disc, so the area is
    // simply 1 by 0.5.
    EXPECT_NEAR(discBoxArea(r, -0.5, 0.5, -0.25, 0.25), 0.5, 1e-12);
    // The box touches the disc at x = 1.5 only. Clipping leaves it no width, so the zero is exact.
    EXPECT_EQ(discBoxArea(r, 1.5, 2, 0, 1), 0);
    // Boxes across the edge, against a fine midpoint sum of clipped chords.
    const double boxes[][4] = {{0.9, 1.4, 0.2, 0.9}, {-1.45, -0.8, -1.2, 0.3}, {0.3, 0.31, 1.2, 1.6}};
    for (const auto& b : boxes) {
        double sum = 0;
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            const double x = b[0] + (i + 0.5) * (b[1] - b[0]) / n,
                         h = std::sqrt(std::max(0.0, r * r - x * x));
            // Each strip's height is the overlap of the box with the chord at x; the outer max
            // drops strips where the two do not meet.
            sum += std::max(0.0, std::min(b[3], h) - std::max(b[2], -h)) * (b[1] - b[0]) / n;
        }
        EXPECT_NEAR(discBoxArea(r, b[0], b[1], b[2], b[3]), sum, 1e-9);
    }
}

// The chart's shapes land where the chart says, at any resolution.
TEST_F(ImagePath, ChartShapesHaveTheirGeometry) {
    powerOn();
    // Registration mark edges at 0.3 and 0.5 inch: pixels 90 to 149 at 300 dpi.
    const Bytes line = scanLine(0x41, static_cast<std::uint16_t>(0.4 * 300));
    EXPECT_EQ(line[89], 255);
    EXPECT_EQ(line[90], 0);
    EXPECT_EQ(line[149], 0);
    EXPECT_EQ(line[150], 255);
    EXPECT_EQ(line[2400], 0) << "the right-hand mark from 8.0 inches";

    // The disc's darkness adds up to its area, pi square inches, at 100 dpi.
    ASSERT_EQ(modeSelect(modePage(33)), 0u);  // 99 dpi
    // The window starts 1.1 inches before the centre and spans 660 base pixels, 2.2 inches, which
    // leaves 0.1 inch around a disc of radius 1. Darkness cut off at the border would make the sum
    // too small.
    const auto left = static_cast<std::uint16_t>((chart::kDiscX - 1.1) * 300);
    const auto top = static_cast<std::uint16_t>((chart::kDiscY - 1.1) * 300);
    ASSERT_EQ(setWindow(windowList(left, top, 659, 659)), 0u);
    ASSERT_EQ(start(0x41), 0u);
    const PassParameters& pass = device->passes().back();
    Reply r = read(pass.lines, pass.lines * pass.lineBytes());
    ASSERT_EQ(r.result, 0u);
    double dark = 0;
    // Edge samples count by their share of darkness, so the sum is the area in cells. Dividing by
    // 99 * 99 cells to the square inch turns it into square inches.
    for (std::uint32_t i = 0; i < pass.lines * pass.lineBytes(); ++i) dark += (255 - r.in[i]) / 255.0;
    EXPECT_NEAR(dark / (99.0 * 99.0), std::acos(-1.0), 0.003);
}

// A line's bytes depend on that line alone: rendered on its own by a new renderer, after
// the whole pass, or with the pass read bottom to top, each line comes out the same (the
// renderer reuses a line only when it adds exactly what the one before added).
// A source writes only the cells that may have changed since the line before: every line,
// read in turn, holds bit for bit the samples a source rendering that line first gives, and
// each sample of the chart lies between black and white. One grid cuts the discs at its edge.
TEST(LineSources, WriteOnlyTheChangedCells) {
    struct Grid {
        double left, top, dpiX, dpiY;
        std::uint32_t columns, lines;
    };
    // The first grid has different pitches across and down and spans about 8.3 by 10.9 inches; the
    // second starts 7.3 inches down the bed.
    const Grid grids[] = {{0.013, 0.3, 157, 211, 1300, 2300},
                          {231.0 / 300, 2190.0 / 300, 297, 297, 2295, 1000}};
    const auto document = chartDocument();
    for (const Grid& g : grids) {
        SampleGrid grid;
        grid.left = g.left, grid.top = g.top;
        grid.pitchX = 1.0 / g.dpiX, grid.pitchY = 1.0 / g.dpiY;
        grid.columns = g.columns, grid.lines = g.lines;
        const auto source = document->open(Channel::green, grid);
        // No sample can be -7, so a cell that the first render fails to write shows up in the
        // comparison. The same buffer is passed for each line, because the source leaves unchanged
        // cells as they were.
        std::vector<float> line(grid.columns, -7.0f), alone(grid.columns);
        std::vector<CellRun> changed;
        std::size_t written = 0;
        for (std::uint32_t j = 0; j < grid.lines; ++j) {
            source->render(j, line.data(), changed);
            for (std::size_t k = 0; k < changed.size(); ++k) {
                // Runs are half-open, not empty and within the line.
                ASSERT_LT(changed[k].first, changed[k].end) << "line " << j;
                ASSERT_LE(changed[k].end, grid.columns) << "line " << j;
                if (k > 0) {
                    // The strict comparison demands a gap between runs: 0 to 5 and 5 to 9 must be
                    // reported as one run, 0 to 9.
                    ASSERT_LT(changed[k - 1].end, changed[k].first) << "line " << j;
                }
                written += changed[k].end - changed[k].first;
            }
            std::vector<CellRun> all;
            document->open(Channel::green, grid)->render(j, alone.data(), all);
            // A new source has no line before to build on, so it must report one run over the
            // whole width, even when it starts in the middle of the grid.
            ASSERT_EQ(all, (std::vector<CellRun>{CellRun{0, grid.columns}}));
            // Comparing the bytes is stricter than comparing floats, as it also tells 0.0 from
            // -0.0.
            ASSERT_EQ(std::memcmp(line.data(), alone.data(), line.size() * sizeof(float)), 0)
                << g.dpiX << " dpi, line " << j;
            // The small margin allows for float error around black and white without letting a
            // real overshoot through.
            for (std::uint32_t i = 0; i < grid.columns; ++i)
                ASSERT_TRUE(line[i] > -1e-5f && line[i] < 1 + 1e-5f)
                    << g.dpiX << " dpi, line " << j << ", cell " << i << ": " << line[i];
        }
        EXPECT_LT(written, std::size_t{grid.columns} * grid.lines / 4);  // most cells are kept
    }
}

TEST(TransferTable, RoundsAsLroundDoes) {
    // Halves, the doubles either side of them, the one below a half whose sum with 0.5 rounds
    // up, and values across the tables' whole range.
    std::vector<double> values = {0.0, 0.5, 1.5, 2.5, 4094.5, 0.49999999999999994, 65535.0};
    // The nearest doubles on either side of a half must round in opposite directions, which
    // catches a helper that merely adds 0.5 and loses the last bit.
    for (double k : {0.5, 1.5, 2.5, 127.5, 4094.5, 65534.5})
        values.insert(values.end(), {std::nextafter(k, 0.0), std::nextafter(k, 1e9)});
    // The sweep ends at about 65534.993, just under the top of the range.
    for (int i = 0; i < 200000; ++i) values.push_back(i * (65535.0 / 199999.0) * 0.9999999);
    for (double v : values) ASSERT_EQ(roundHalfAway(v), std::lround(v)) << std::hexfloat << v;
}

TEST(PassLines, DependOnlyOnTheirLine) {
    struct Case {
        int deviceClass;
        std::uint16_t resolution;
        bool interpolation;
        Channel channel;
        std::uint8_t sampleBits;
        Output output;
    };
    // The cases cover one-byte samples, two-byte samples with interpolation, and a halftone, where
    // the row of the pattern depends on the line number even when a line is rendered alone.
    const Case cases[] = {
        {300, 45, false, Channel::luminance, 8, Output::grey},
        {600, 30, true, Channel::green, 12, Output::grey},
        {300, 36, false, Channel::luminance, 8, Output::halftone},
    };
    for (const Case& c : cases) {
        PassParameters p;
        const Optics o = opticsOfClass(c.deviceClass);
        p.baseResolution = o.baseResolution;
        p.columns = o.bedColumns, p.rows = o.bedLines;
        p.channel = c.channel, p.sampleBits = c.sampleBits, p.output = c.output;
        if (c.output == Output::halftone) {
            const HalftonePattern pattern = builtInPattern(3);
            p.patternSide = pattern.side;
            // The pattern is copied as side * side entries, row after row.
            p.pattern.assign(pattern.entries, pattern.entries + pattern.side * pattern.side);
        }
        // The geometry is set after the optics and bed size are in place; p.lines and
        // p.lineBytes() are used only from here on.
        setGeometry(p, c.resolution, c.interpolation);
        const auto document = chartDocument();
        const std::vector<std::uint8_t> whole = renderPass(*document, p);
        const std::size_t bytes = p.lineBytes();
        // One renderer serves all the lines, so whatever it keeps from line j + 1 is still there
        // when it renders line j.
        PassRenderer backwards(*document, p);
        std::vector<std::uint8_t> line(bytes);
        // The test comes before the decrement, so the body sees lines - 1 down to 0 and the
        // unsigned counter does not wrap inside the loop.
        for (std::uint32_t j = p.lines; j-- > 0;) {
            backwards.render(j, 1, line.data());
            ASSERT_TRUE(std::equal(line.begin(), line.end(), whole.begin() + j * bytes))
                << c.deviceClass << "-dpi class at " << c.resolution << " dpi, line " << j
                << " read backwards";
            if (j % 5 == 0) {
                // This call starts from nothing at line j, so it shows that the bytes need no
                // earlier line; doing it for one line in five limits the repeated setup.
                ASSERT_EQ(renderPass(*document, p, j, 1), line) << "line " << j << " on its own";
            }
        }
    }
}

}  // namespace
}  // namespace talvex::test
