#include "scene.h"

#include <algorithm>
#include <cmath>

namespace talvex {

// The other factories start from this one, because rendering relies on y0 and y1 of the box to
// find the lines a shape meets, whatever its kind.
Shape Shape::box(double x0, double y0, double x1, double y1, Rgb colour, Rgb under) {
    Shape s;
    s.kind = ShapeKind::rect;
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    s.colour = colour, s.under = under;
    return s;
}

Shape Shape::ramp(double x0, double y0, double x1, double y1, Rgb from, Rgb to, Rgb under) {
    Shape s = box(x0, y0, x1, y1, from, under);
    s.kind = ShapeKind::rampX;
    s.colourEnd = to;
    return s;
}

Shape Shape::round(double cx, double cy, double r, Rgb colour, Rgb under) {
    Shape s = box(cx - r, cy - r, cx + r, cy + r, colour, under);
    s.kind = ShapeKind::disc;
    s.cx = cx, s.cy = cy, s.r = r;
    return s;
}

// Edge A is the left side and edge B the right; suffix 0 is the top end and 1 the bottom end. The
// box takes the outermost x of both ends.
Shape Shape::slantedDown(double y0, double y1, double leftTop, double rightTop, double leftBottom,
                         double rightBottom, Rgb colour, Rgb under) {
    Shape s = box(std::min(leftTop, leftBottom), y0, std::max(rightTop, rightBottom), y1, colour, under);
    s.kind = ShapeKind::barDown;
    s.edgeA0 = leftTop, s.edgeA1 = leftBottom, s.edgeB0 = rightTop, s.edgeB1 = rightBottom;
    return s;
}

// Here edge A is the top side and edge B the bottom, with suffix 0 at x0 and 1 at x1. The
// arguments come as the left pair, then the right pair, so they are not stored in the order given.
Shape Shape::slantedAcross(double x0, double x1, double topLeft, double bottomLeft, double topRight,
                           double bottomRight, Rgb colour, Rgb under) {
    // The box must reach the highest top and the lowest bottom, or rendering would skip lines that
    // the bar touches only at one end.
    Shape s = box(x0, std::min(topLeft, topRight), x1, std::max(bottomLeft, bottomRight), colour, under);
    s.kind = ShapeKind::barAcross;
    s.edgeA0 = topLeft, s.edgeA1 = topRight, s.edgeB0 = bottomLeft, s.edgeB1 = bottomRight;
    return s;
}

// Luminance leaves the switch and takes the weighted sum; the other channels return directly.
float channelValue(Rgb c, Channel channel) {
    switch (channel) {
        case Channel::red:
            return c.r / 255.0f;
        case Channel::green:
            return c.g / 255.0f;
        case Channel::blue:
            return c.b / 255.0f;
        case Channel::luminance:
            break;
    }
    return static_cast<float>((kLumaRed * c.r + kLumaGreen * c.g + kLumaBlue * c.b) / 255.0);
}

namespace {

// Integral of the half chord sqrt(r * r - x * x). The clamp keeps asin within its domain when
// rounding puts x just outside the disc. For r = 1, the difference between x = 1 and x = 0 is pi /
// 4, a quarter disc.
double antiderivative(double r, double x) {
    x = std::clamp(x, -r, r);
    return 0.5 * (x * std::sqrt(std::max(0.0, r * r - x * x)) + r * r * std::asin(x / r));
}

}  // namespace

double discBoxArea(double r, double x0, double x1, double y0, double y1) {
    x0 = std::max(x0, -r), x1 = std::min(x1, r);
    y0 = std::max(y0, -r), y1 = std::min(y1, r);
    if (x1 <= x0 || y1 <= y0) return 0;
    // Between these points the chord's clipped length is one of y1 - y0, h - y0, y1 + h, 2h
    // (h the half chord), each integrated exactly.
    double breaks[6] = {x0, x1};
    int n = 2;
    for (double y : {y0, y1}) {
        if (std::abs(y) >= r) continue;
        const double s = std::sqrt(r * r - y * y);
        if (s > x0 && s < x1) breaks[n++] = s;
        if (-s > x0 && -s < x1) breaks[n++] = -s;
    }
    for (int i = 1; i < n; ++i)  // at most six points
        for (int j = i; j > 0 && breaks[j - 1] > breaks[j]; --j) std::swap(breaks[j - 1], breaks[j]);
    // The antiderivative (an asin and a square root) only where a side follows the circle, and
    // once for a point two pieces share: the same argument gives the same value.
    double knownX = 0, knownF = 0;
    bool known = false;
    auto at = [&](double x) {
        if (!known || x != knownX) knownX = x, knownF = antiderivative(r, x), known = true;
        return knownF;
    };
    double area = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        if (b <= a) continue;
        const double m = 0.5 * (a + b);
        const double h = std::sqrt(std::max(0.0, r * r - m * m));
        const bool upperFlat = y1 < h;
        const bool lowerFlat = y0 > -h;
        if ((upperFlat ? y1 : h) <= (lowerFlat ? y0 : -h)) continue;
        double chord = 0;
        if (!upperFlat || !lowerFlat) {
            const double fa = at(a);
            chord = at(b) - fa;
        }
        area += (upperFlat ? y1 * (b - a) : chord) - (lowerFlat ? y0 * (b - a) : -chord);
    }
    return area;
}

namespace {

// A shape with its colours reduced to one channel. The pointer does not own the shape.
struct Prepared {
    const Shape* shape;
    float delta;     // colour minus what lies under it
    float deltaEnd;  // ramps: at x1
};

class SceneSource : public LineSource {
public:
    // Stores the addresses of the elements of `shapes`, so that vector must neither change nor go
    // away while this source is in use.
    SceneSource(const std::vector<Shape>& shapes, Channel channel, const SampleGrid& grid) : grid_(grid) {
        for (const Shape& s : shapes) {
            const float under = channelValue(s.under, channel);
            const float delta = channelValue(s.colour, channel) - under;
            // Shapes other than ramps get the same value at both ends, so the zero test in
            // render() works for them too.
            const float deltaEnd =
                s.kind == ShapeKind::rampX ? channelValue(s.colourEnd, channel) - under : delta;
            prepared_.push_back({&s, delta, deltaEnd});
        }
        // Sorting by top edge lets render() stop at the first shape that starts below the line.
        std::sort(prepared_.begin(), prepared_.end(),
                  [](const Prepared& a, const Prepared& b) { return a.shape->y0 < b.shape->y0; });
    }

    void render(std::uint32_t line, float* out, std::vector<CellRun>& changed) override {
        const double top = grid_.top + line * grid_.pitchY, bottom = top + grid_.pitchY;
        // What each shape adds, worked out first, with the cells it may touch.
        ops_.clear();
        for (const Prepared& p : prepared_) {
            const Shape& s = *p.shape;
            if (s.y0 >= bottom) break;
            if (s.y1 <= top || (p.delta == 0 && p.deltaEnd == 0)) continue;
            switch (s.kind) {
                case ShapeKind::rect:
                    planSpan(s.x0, s.x1, p.delta * rowCover(s, top, bottom));
                    break;
                case ShapeKind::rampX:
                    planShape(Op::ramp, p, s.x0, s.x1, rowCover(s, top, bottom));
                    break;
                case ShapeKind::barDown:
                    planBarDown(s, p.delta, top, bottom);
                    break;
                case ShapeKind::disc:
                    planDisc(p, top, bottom);
                    break;
                case ShapeKind::barAcross:
                    planBarAcross(p, top, bottom);
                    break;
            }
        }
        // A cell that no differing share touches, on this line or the one before, gets the
        // same additions in the same order as before, and so bit for bit the same sample: only
        // the other cells are worked out again. Discs and bars across differ on every line.
        changed.clear();
        if (!primed_ || ops_.size() != previous_.size()) {
            changed.push_back({0, grid_.columns});
        } else {
            runs_.clear();
            for (std::size_t i = 0; i < ops_.size(); ++i) {
                if (ops_[i].kind != Op::other && ops_[i] == previous_[i]) continue;
                addDifference(ops_[i], previous_[i]);
            }
            std::sort(runs_.begin(), runs_.end(),
                      [](const CellRun& a, const CellRun& b) { return a.first < b.first; });
            for (const CellRun& r : runs_)
                if (!changed.empty() && r.first <= changed.back().end)
                    changed.back().end = std::max(changed.back().end, r.end);
                else
                    changed.push_back(r);
        }
        for (const CellRun& run : changed) paint(out, run, top, bottom);
        primed_ = true;
        std::swap(ops_, previous_);
    }

private:
    // One shape's share of a line: a span of cells (first and last in part), a ramp's cover,
    // or a shape worked out cell by cell; each with the cells first..last it may touch (none
    // when first > last).
    struct Op {
        enum Kind : std::uint8_t { span, ramp, other } kind;
        std::uint32_t first, last;  // span: the last cell may be past the grid
        float head, body, tail;     // span: added to the first cell, those between, the last
        const Prepared* shape;      // ramp, other
        double cover;               // ramp
        // Compares weights exactly and shapes by address, so a ramp matches only for the same
        // shape with the same cover.
        bool operator==(const Op&) const = default;
    };

    void addRun(const Op& op) { addRun(op.first, op.last); }
    void addRun(std::uint32_t first, std::uint32_t last) {
        last = std::min(last, grid_.columns - 1);
        if (first <= last) runs_.push_back({first, last + 1});
    }

    // The cells where two shares differ. Spans of the same body differ at most at their ends
    // and where one reaches past the other: the cells between both firsts and between both
    // lasts.
    void addDifference(const Op& now, const Op& before) {
        if (now.kind == Op::span && before.kind == Op::span && now.body == before.body &&
            now.first <= now.last && before.first <= before.last) {
            addRun(std::min(now.first, before.first), std::max(now.first, before.first));
            addRun(std::min(now.last, before.last), std::max(now.last, before.last));
            return;
        }
        addRun(now);
        addRun(before);
    }

    // The line's samples in the cells of `run`, from the white lid up, every share in order.
    void paint(float* out, const CellRun& run, double top, double bottom) const {
        std::fill(out + run.first, out + run.end, 1.0f);
        for (const Op& op : ops_) {
            const std::uint32_t lo = std::max(op.first, run.first), hi = std::min(op.last, run.end - 1);
            if (lo > hi) continue;
            switch (op.kind) {
                case Op::span:
                    applySpan(out, op, lo, hi);
                    break;
                case Op::ramp:
                    addRamp(out, *op.shape->shape, *op.shape, op.cover, lo, hi);
                    break;
                case Op::other:
                    if (op.shape->shape->kind == ShapeKind::disc)
                        addDisc(out, *op.shape->shape, op.shape->delta, top, bottom, lo, hi);
                    else
                        addBarAcross(out, *op.shape->shape, op.shape->delta, top, bottom, lo, hi);
                    break;
            }
        }
    }

    // Share of the line's height that the shape covers. It is positive because render() has
    // already skipped shapes that miss the line. With a pitch of 0.01, a shape starting halfway
    // down the line gives 0.5.
    double rowCover(const Shape& s, double top, double bottom) const {
        return (std::min(bottom, s.y1) - std::max(top, s.y0)) / grid_.pitchY;
    }

    // The span adding `weight` times the share of each cell that lies in [xa, xb).
    void planSpan(double xa, double xb, double weight) {
        const double n = grid_.columns;
        double ua = (xa - grid_.left) / grid_.pitchX, ub = (xb - grid_.left) / grid_.pitchX;
        if (ub <= 0 || ua >= n || ub <= ua) return;
        ua = std::max(ua, 0.0), ub = std::min(ub, n);
        const auto ia = static_cast<std::uint32_t>(ua), ib = static_cast<std::uint32_t>(ub);
        if (ia == ib) {
            ops_.push_back({Op::span, ia, ia, static_cast<float>(weight * (ub - ua)), 0, 0, nullptr, 0});
            return;
        }
        // The last cell is past the grid when the span runs to its edge.
        const float tail = ib < grid_.columns ? static_cast<float>(weight * (ub - ib)) : 0.0f;
        ops_.push_back({Op::span, ia, ib, static_cast<float>(weight * (ia + 1 - ua)),
                        static_cast<float>(weight), tail, nullptr, 0});
    }

    // The span's share of cells lo..hi.
    void applySpan(float* out, const Op& op, std::uint32_t lo, std::uint32_t hi) const {
        std::uint32_t i = lo;
        if (i == op.first) out[i++] += op.head;
        const std::uint32_t bodyEnd = std::min(hi + 1, op.last);
        for (; i < bodyEnd; ++i) out[i] += op.body;
        if (op.last != op.first && op.last <= hi) out[op.last] += op.tail;
    }

    // A ramp or a shape of its own over the cells between two x positions.
    void planShape(Op::Kind kind, const Prepared& p, double xa, double xb, double cover) {
        std::uint32_t first = 1, last = 0;
        if (!cellRange(xa, xb, first, last)) first = 1, last = 0;
        ops_.push_back({kind, first, last, 0, 0, 0, &p, cover});
    }

    // Cells between two x positions (clipped to the grid), as a range of indices.
    bool cellRange(double xa, double xb, std::uint32_t& first, std::uint32_t& last) const {
        double ua = (xa - grid_.left) / grid_.pitchX, ub = (xb - grid_.left) / grid_.pitchX;
        if (ub <= 0 || ua >= grid_.columns) return false;
        first = static_cast<std::uint32_t>(std::max(ua, 0.0));
        // Taking off half a cell keeps the inclusive end on the grid: with 100 columns the limit
        // 99.5 becomes 99. The range may include a cell that is only touched at its border, so
        // callers must cope with zero overlap.
        last = static_cast<std::uint32_t>(std::min(ub, static_cast<double>(grid_.columns) - 0.5));
        return first <= last;
    }

    void addRamp(float* out, const Shape& s, const Prepared& p, double cover, std::uint32_t lo,
                 std::uint32_t hi) const {
        const double slope = (p.deltaEnd - p.delta) / (s.x1 - s.x0);
        for (std::uint32_t i = lo; i <= hi; ++i) {
            const double cx0 = grid_.left + i * grid_.pitchX, cx1 = cx0 + grid_.pitchX;
            const double a = std::max(cx0, s.x0), b = std::min(cx1, s.x1);
            if (b <= a) continue;
            const double mid = 0.5 * (a + b);
            out[i] += static_cast<float>(cover * (b - a) / grid_.pitchX * (p.delta + slope * (mid - s.x0)));
        }
    }

    // The disc's reach across this line: cells beyond it are outside.
    static double discOuter(const Shape& s, double y0, double y1) {
        const double r = s.r;
        return (y0 <= 0 && y1 >= 0) ? r : std::sqrt(std::max(0.0, r * r - std::min(y0 * y0, y1 * y1)));
    }

    // Cells within `inner` of the centre line are wholly inside; negative when none is.
    static double discInner(const Shape& s, double y0, double y1) {
        const double r = s.r;
        return (y0 > -r && y1 < r) ? std::sqrt(r * r - std::max(y0 * y0, y1 * y1)) : -1.0;
    }

    // What a wholly covered cell adds, the same for each of them.
    float discWhole(float delta, double y0, double y1) const {
        return static_cast<float>(delta * ((y1 - y0) * grid_.pitchX / (grid_.pitchX * grid_.pitchY)));
    }

    // A disc's share of a line: the cells along its edge on either side, worked out cell by
    // cell, and between them a span of wholly covered cells, which all add the same. Always
    // these three, so that the lines' shares line up.
    void planDisc(const Prepared& p, double top, double bottom) {
        const Shape& s = *p.shape;
        const double y0 = top - s.cy, y1 = bottom - s.cy;
        std::uint32_t lo = 1, hi = 0;
        if (!(y1 <= -s.r || y0 >= s.r)) {
            const double outer = discOuter(s, y0, y1);
            if (!cellRange(s.cx - outer, s.cx + outer, lo, hi)) lo = 1, hi = 0;
        }
        // Wholly covered: x0 >= -inner and x1 <= inner. Both sides of the test only grow with
        // the cell's index, so the covered cells are one run, found by halving, and the edge
        // cells on either side hold none of them.
        const double inner = discInner(s, y0, y1);
        auto x0Of = [&](std::uint32_t i) { return grid_.left + i * grid_.pitchX - s.cx; };
        auto firstWhere = [](std::uint32_t from, std::uint32_t to, auto holds) {
            while (from < to) {
                const std::uint32_t m = from + (to - from) / 2;
                if (holds(m))
                    to = m;
                else
                    from = m + 1;
            }
            return from;
        };
        std::uint32_t a = 0, end = 0;  // the covered cells a .. end - 1
        if (lo <= hi && inner >= 0) {
            a = firstWhere(lo, hi + 1, [&](std::uint32_t i) { return x0Of(i) >= -inner; });
            end = firstWhere(a, hi + 1, [&](std::uint32_t i) { return x0Of(i) + grid_.pitchX > inner; });
        }
        const Op none{Op::other, 1, 0, 0, 0, 0, &p, 0};
        if (a < end) {
            const float whole = discWhole(p.delta, y0, y1);
            // Either edge may be empty where the covered cells reach the disc's first or last.
            ops_.push_back(a > lo ? Op{Op::other, lo, a - 1, 0, 0, 0, &p, 0} : none);
            ops_.push_back({Op::span, a, end - 1, whole, whole, whole, nullptr, 0});
            ops_.push_back(end <= hi ? Op{Op::other, end, hi, 0, 0, 0, &p, 0} : none);
        } else {
            ops_.push_back({Op::other, lo, hi, 0, 0, 0, &p, 0});
            ops_.push_back({Op::span, 1, 0, 0, 0, 0, nullptr, 0});
            ops_.push_back(none);
        }
    }

    // The disc's edge cells lo..hi: planDisc has put every wholly covered cell in a span.
    void addDisc(float* out, const Shape& s, float delta, double top, double bottom, std::uint32_t lo,
                 std::uint32_t hi) const {
        const double y0 = top - s.cy, y1 = bottom - s.cy;
        const double cellArea = grid_.pitchX * grid_.pitchY;
        for (std::uint32_t i = lo; i <= hi; ++i) {
            const double x0 = grid_.left + i * grid_.pitchX - s.cx, x1 = x0 + grid_.pitchX;
            out[i] += static_cast<float>(delta * (discBoxArea(s.r, x0, x1, y0, y1) / cellArea));
        }
    }

    static constexpr int kSubSteps = 4;

    // Cuts the covered part of the line into four sub-rows and plans a span for each, with the
    // edges taken at the sub-row's middle. The weight is the sub-row's share of the full line
    // height, so a bar that ends within the line adds less.
    void planBarDown(const Shape& s, float delta, double top, double bottom) {
        const double c0 = std::max(top, s.y0), c1 = std::min(bottom, s.y1);
        const double h = (c1 - c0) / kSubSteps;
        for (int k = 0; k < kSubSteps; ++k) {
            const double t = (c0 + (k + 0.5) * h - s.y0) / (s.y1 - s.y0);
            planSpan(s.edgeA0 + (s.edgeA1 - s.edgeA0) * t, s.edgeB0 + (s.edgeB1 - s.edgeB0) * t,
                     delta * h / grid_.pitchY);
        }
    }

    // Narrows `t` in [lo, hi] to where the edge running from v0 (t = 0) to v1 (t = 1) is below
    // `limit` (or above it, `above`). A nearly level edge narrows nothing: rounding could put
    // its crossing anywhere.
    static void narrowByEdge(double v0, double v1, double limit, bool above, double& lo, double& hi) {
        const double rise = v1 - v0;
        if (std::abs(rise) < 1e-6) return;
        const double cross = (limit - v0) / rise;
        // A rising edge stays below the limit until the crossing, so the upper end moves; a
        // falling one gets there after it, so the lower end moves. `above` swaps the two. An edge
        // from 0 to 2 with limit 1 cuts `hi` to 0.5.
        if ((rise > 0) != above)
            hi = std::min(hi, cross);
        else
            lo = std::max(lo, cross);
    }

    void planBarAcross(const Prepared& p, double top, double bottom) {
        const Shape& s = *p.shape;
        Op op{Op::other, 1, 0, 0, 0, 0, &p, 0};
        std::uint32_t first = 0, last = 0;
        // Only cells where the bar meets this line add anything (elsewhere each sub-column's
        // area is 0, and adding 0 changes no sample): the span where the top edge is above the
        // line's bottom and the bottom edge below its top, widened by a cell each side.
        double lo = 0, hi = 1;
        narrowByEdge(s.edgeA0, s.edgeA1, bottom, false, lo, hi);
        narrowByEdge(s.edgeB0, s.edgeB1, top, true, lo, hi);
        const double xl = s.x0 + lo * (s.x1 - s.x0), xr = s.x0 + hi * (s.x1 - s.x0);
        const double cl = std::floor((xl - grid_.left) / grid_.pitchX) - 1,
                     cr = std::floor((xr - grid_.left) / grid_.pitchX) + 1;
        if (cellRange(s.x0, s.x1, first, last) && xr + grid_.pitchX >= xl && cr >= first && cl <= last) {
            if (cl > first) first = static_cast<std::uint32_t>(cl);
            if (cr < last) last = static_cast<std::uint32_t>(cr);
            op.first = first, op.last = last;
        }
        ops_.push_back(op);
    }

    void addBarAcross(float* out, const Shape& s, float delta, double top, double bottom, std::uint32_t lo,
                      std::uint32_t hi) const {
        const double cellArea = grid_.pitchX * grid_.pitchY;
        for (std::uint32_t i = lo; i <= hi; ++i) {
            const double cx0 = grid_.left + i * grid_.pitchX;
            const double a = std::max(cx0, s.x0), b = std::min(cx0 + grid_.pitchX, s.x1);
            if (b <= a) continue;
            const double w = (b - a) / kSubSteps;
            double area = 0;
            for (int k = 0; k < kSubSteps; ++k) {
                const double t = (a + (k + 0.5) * w - s.x0) / (s.x1 - s.x0);
                const double yt = s.edgeA0 + (s.edgeA1 - s.edgeA0) * t,
                             yb = s.edgeB0 + (s.edgeB1 - s.edgeB0) * t;
                area += std::max(0.0, std::min(bottom, yb) - std::max(top, yt)) * w;
            }
            out[i] += static_cast<float>(delta * area / cellArea);
        }
    }

    SampleGrid grid_;
    std::vector<Prepared> prepared_;
    std::vector<Op> ops_, previous_;
    std::vector<CellRun> runs_;
    bool primed_ = false;
};

// Owns the shapes and does not change them after construction, which keeps the pointers held by
// its sources valid for as long as it lives.
class SceneDocument : public Document {
public:
    SceneDocument(std::vector<Shape> shapes, std::string name)
        : shapes_(std::move(shapes)), name_(std::move(name)) {}
    std::unique_ptr<LineSource> open(Channel channel, const SampleGrid& grid) const override {
        return std::make_unique<SceneSource>(shapes_, channel, grid);
    }
    std::string describe() const override { return name_; }

private:
    std::vector<Shape> shapes_;
    std::string name_;
};

}  // namespace

std::shared_ptr<const Document> sceneDocument(std::vector<Shape> shapes, std::string name) {
    return std::make_shared<SceneDocument>(std::move(shapes), std::move(name));
}

}  // namespace talvex
