// The built-in test chart, drawn at any resolution. Positions in inches from the bed's
// top-left corner; the chart fits the smaller bed (8.5 by 13 inches).
#pragma once

#include <memory>
#include <vector>

#include "scene.h"

namespace talvex {

namespace chart {
// Registration marks: black squares of kMarkSize with their top-left corners here.
inline constexpr double kMarkSize = 0.2;
inline constexpr double kMarkLeft = 0.3, kMarkRight = 8.0, kMarkTop = 0.3, kMarkBottom = 12.5;
// Grey ramp from black at its left edge to white at its right edge.
inline constexpr double kRampLeft = 1.5, kRampRight = 7.5, kRampTop = 0.3, kRampBottom = 0.8;
// Eleven grey steps, step k of value (k * 255 + 5) / 10, each kStepWidth wide.
inline constexpr double kStepLeft = 1.25, kStepPitch = 0.55, kStepWidth = 0.5, kStepTop = 1.0,
                        kStepBottom = 1.4;
// Ten colour patches.
inline constexpr double kPatchLeft = 0.75, kPatchPitch = 0.7, kPatchWidth = 0.6, kPatchTop = 1.6,
                        kPatchBottom = 2.1;
inline constexpr Rgb kPatchColours[10] = {{255, 0, 0},    {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                                          {255, 0, 255},  {255, 255, 0}, {0, 0, 0},   {128, 128, 128},
                                          {200, 120, 80}, {60, 110, 190}};
// Black-to-red, black-to-green and black-to-blue ramps between the grey ramp's edges.
inline constexpr double kColourRampTop[3] = {2.3, 2.6, 2.9};
inline constexpr double kColourRampHeight = 0.25;
// Line-pair groups (five black bars each) at these frequencies in pairs per inch: bars
// across the page (vertical bars) at kPairsAcrossTop, bars down the page below them.
inline constexpr double kPairFrequencies[8] = {10, 20, 40, 60, 80, 100, 150, 200};
inline constexpr double kPairsLeft = 0.75, kPairsPitch = 0.9;
inline constexpr double kPairsAcrossTop = 3.4, kPairsAcrossBottom = 3.9, kPairsDownTop = 4.1,
                        kPairsDownWidth = 0.6;
// Disc (black), square (dark grey, with a white disc at its centre) and ring (black with a
// white hole).
inline constexpr double kDiscX = 1.75, kDiscY = 8.75, kDiscRadius = 1.0;
inline constexpr double kSquareLeft = 3.5, kSquareTop = 7.75, kSquareSize = 2.0, kSquareHoleRadius = 0.5;
inline constexpr Rgb kSquareColour{64, 64, 64};
inline constexpr double kRingX = 7.0, kRingY = 8.75, kRingOuter = 1.0, kRingInner = 0.5;
// A checkerboard of 8 by 8 squares, the top-left one white.
inline constexpr double kCheckerLeft = 0.75, kCheckerTop = 10.25, kCheckerSquare = 0.25;
}  // namespace chart

std::vector<Shape> chartShapes();
std::shared_ptr<const Document> chartDocument();

}  // namespace talvex
