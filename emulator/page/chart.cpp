/*
 * Builds the test chart as a flat list of shapes placed in inches and wraps that list as a
 * document. The positions come from the constants in the chart namespace, except for the letter F
 * and the wedges, which carry their own numbers. chartShapes returns a fresh list on each call,
 * while chartDocument hands the same shared document to every caller. No pixel size appears here,
 * so the chart is independent of the scan resolution.
 */
#include "chart.h"

namespace talvex {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Converging bars: ten bars whose spacing shrinks from 0.1 inch to 0.005 inch (200 pairs
// per inch) along the wedge, around a centre line.
void addWedges(std::vector<Shape>& shapes) {
    // Both wedges use edge for the two sides of bar k at either end. Subtracting a quarter spacing
    // centres a bar that is half a spacing wide. With centre 2.0 and spacing 0.1, bar 0 runs from
    // 1.525 to 1.575; at spacing 0.005 it starts at 1.97625.
    constexpr int kBars = 10;
    constexpr double kWide = 0.1, kNarrow = 0.005;
    auto edge = [](double centre, double spacing, int k, bool second) {
        const double start = centre + (k - (kBars - 1) / 2.0) * spacing - spacing / 4;
        return second ? start + spacing / 2 : start;
    };
    constexpr double kDownTop = 4.9, kDownBottom = 7.4, kDownCentre = 2.0;
    for (int k = 0; k < kBars; ++k)
        shapes.push_back(Shape::slantedDown(
            kDownTop, kDownBottom, edge(kDownCentre, kWide, k, false), edge(kDownCentre, kWide, k, true),
            edge(kDownCentre, kNarrow, k, false), edge(kDownCentre, kNarrow, k, true), kBlack));
    constexpr double kAcrossLeft = 3.5, kAcrossRight = 6.0, kAcrossCentre = 6.15;
    for (int k = 0; k < kBars; ++k)
        shapes.push_back(Shape::slantedAcross(kAcrossLeft, kAcrossRight, edge(kAcrossCentre, kWide, k, false),
                                              edge(kAcrossCentre, kWide, k, true),
                                              edge(kAcrossCentre, kNarrow, k, false),
                                              edge(kAcrossCentre, kNarrow, k, true), kBlack));
}

}  // namespace

std::vector<Shape> chartShapes() {
    using namespace chart;
    std::vector<Shape> s;
    for (double x : {kMarkLeft, kMarkRight})
        for (double y : {kMarkTop, kMarkBottom})
            s.push_back(Shape::box(x, y, x + kMarkSize, y + kMarkSize, kBlack));
    // An F, so that a mirrored or upside-down image shows.
    s.push_back(Shape::box(0.8, 0.3, 0.86, 0.7, kBlack));
    s.push_back(Shape::box(0.86, 0.3, 1.1, 0.36, kBlack));
    s.push_back(Shape::box(0.86, 0.48, 1.0, 0.54, kBlack));

    s.push_back(Shape::ramp(kRampLeft, kRampTop, kRampRight, kRampBottom, kBlack, kWhite));
    // Eleven steps, so the loop includes 10. Adding 5 rounds to the nearest value: k = 1 gives 260
    // / 10 = 26, k = 5 gives 128 and k = 10 gives exactly 255.
    for (int k = 0; k <= 10; ++k) {
        const auto v = static_cast<std::uint8_t>((k * 255 + 5) / 10);
        const double x = kStepLeft + k * kStepPitch;
        s.push_back(Shape::box(x, kStepTop, x + kStepWidth, kStepBottom, {v, v, v}));
    }
    for (int k = 0; k < 10; ++k) {
        const double x = kPatchLeft + k * kPatchPitch;
        s.push_back(Shape::box(x, kPatchTop, x + kPatchWidth, kPatchBottom, kPatchColours[k]));
    }
    const Rgb pure[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int c = 0; c < 3; ++c)
        s.push_back(Shape::ramp(kRampLeft, kColourRampTop[c], kRampRight,
                                kColourRampTop[c] + kColourRampHeight, kBlack, pure[c]));

    // Five bars, each half a period wide, span 4.5 periods. The coarsest group, 10 pairs per inch,
    // takes 0.45 inch, which stays inside the 0.9 inch group pitch and ends at 4.55, above the
    // wedge that starts at 4.9.
    for (int g = 0; g < 8; ++g) {
        const double period = 1.0 / kPairFrequencies[g], left = kPairsLeft + g * kPairsPitch;
        for (int j = 0; j < 5; ++j) {
            const double a = left + j * period;
            s.push_back(Shape::box(a, kPairsAcrossTop, a + period / 2, kPairsAcrossBottom, kBlack));
            const double t = kPairsDownTop + j * period;
            s.push_back(Shape::box(left, t, left + kPairsDownWidth, t + period / 2, kBlack));
        }
    }
    addWedges(s);

    s.push_back(Shape::round(kDiscX, kDiscY, kDiscRadius, kBlack));
    s.push_back(Shape::box(kSquareLeft, kSquareTop, kSquareLeft + kSquareSize, kSquareTop + kSquareSize,
                           kSquareColour));
    // A hole is a second, white shape listed after the one it lies in; its last argument repeats
    // the colour around it, so the two must change together.
    s.push_back(Shape::round(kSquareLeft + kSquareSize / 2, kSquareTop + kSquareSize / 2, kSquareHoleRadius,
                             kWhite, kSquareColour));
    s.push_back(Shape::round(kRingX, kRingY, kRingOuter, kBlack));
    s.push_back(Shape::round(kRingX, kRingY, kRingInner, kWhite, kBlack));

    // Only squares with an odd row and column sum are added, 32 in all; the others, the top-left
    // one included, are left to the background.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if ((row + col) % 2 == 1) {
                const double x = kCheckerLeft + col * kCheckerSquare, y = kCheckerTop + row * kCheckerSquare;
                s.push_back(Shape::box(x, y, x + kCheckerSquare, y + kCheckerSquare, kBlack));
            }
    return s;
}

std::shared_ptr<const Document> chartDocument() {
    // A function-local static is built on the first call and initialised once even when several
    // threads arrive together.
    static const std::shared_ptr<const Document> chart = sceneDocument(chartShapes(), "built-in test chart");
    return chart;
}

}  // namespace talvex
