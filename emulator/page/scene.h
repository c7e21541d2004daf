// A document drawn from shapes, rendered with exact area coverage: rectangles, ramps and discs
// exactly, slanted bars exactly across and by four sub-rows (or sub-columns) along.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document.h"

namespace talvex {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
};

enum class ShapeKind : std::uint8_t {
    rect,       // box x0..x1 by y0..y1
    rampX,      // box whose colour runs from `colour` at x0 to `colourEnd` at x1
    disc,       // centre (cx, cy), radius r
    barDown,    // y0..y1; left edge from leftTop to leftBottom, right edge from rightTop to rightBottom
    barAcross,  // x0..x1; top edge from topLeft to topRight, bottom edge from bottomLeft to bottomRight
};

// Shapes must not overlap, except that one may lie wholly on another whose colour it
// names as `under`.
struct Shape {
    ShapeKind kind = ShapeKind::rect;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inches; for a disc, its bounding box
    Rgb colour{0, 0, 0}, colourEnd{0, 0, 0}, under{255, 255, 255};
    double cx = 0, cy = 0, r = 0;
    double edgeA0 = 0, edgeA1 = 0, edgeB0 = 0, edgeB1 = 0;  // the two slanted edges at both ends

    static Shape box(double x0, double y0, double x1, double y1, Rgb colour, Rgb under = {});
    static Shape ramp(double x0, double y0, double x1, double y1, Rgb from, Rgb to, Rgb under = {});
    static Shape round(double cx, double cy, double r, Rgb colour, Rgb under = {});
    static Shape slantedDown(double y0, double y1, double leftTop, double rightTop, double leftBottom,
                             double rightBottom, Rgb colour, Rgb under = {});
    static Shape slantedAcross(double x0, double x1, double topLeft, double bottomLeft, double topRight,
                               double bottomRight, Rgb colour, Rgb under = {});
};

// The value of a colour in one channel, 0 to 1.
float channelValue(Rgb colour, Channel channel);

std::shared_ptr<const Document> sceneDocument(std::vector<Shape> shapes, std::string name);

// Area of the disc of radius r about the origin inside the box [x0, x1] by [y0, y1].
double discBoxArea(double r, double x0, double x1, double y0, double y1);

}  // namespace talvex
