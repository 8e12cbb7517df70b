/*
 * Scales world coordinates to the screen and back, moves values onto a grid and intersects two
 * segments. The view conversions work in long double, round half to even and pass through ToInt,
 * so a result beyond int stops at its limit. Intersect describes the segments as lines with slope
 * and intercepts, solves for the crossing point and then tests where that point lies.
 */
#include "model/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fv {

namespace {

int ToInt(long long v) {
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

constexpr long double Tolerance = 1e-5L;
constexpr long double Infinite = 1e15L;

bool Equal(long double a, long double b) {
    return std::fabs(a - b) < Tolerance;
}

// The ends may come in either order. When they nearly coincide, as the y values of a horizontal
// segment do, a plain range would reject a value off by rounding, so the tolerance decides.
bool Between(long double v, long double p, long double q) {
    if (Equal(p, q))
        return Equal(v, p);
    if (p > q)
        return q <= v && v <= p;
    return p <= v && v <= q;
}

struct tLineForm {
    long double Slope = 0, YIntercept = 0, XIntercept = 0;
    bool Vertical = false;
};

tLineForm LineOf(tPointR p1, tPointR p2) {
    tLineForm l;
    // The exact comparisons keep the divisions below away from zero.
    if (p1.Y == p2.Y) {
        l.Slope = 0;
        l.YIntercept = p1.Y;
        l.XIntercept = Infinite;
    } else if (p1.X == p2.X) {
        l.Slope = Infinite;
        l.XIntercept = p1.X;
        l.YIntercept = Infinite;
        l.Vertical = true;
    } else {
        l.Slope = (p2.Y - p1.Y) / (p2.X - p1.X);
        l.YIntercept = p2.Y - l.Slope * p2.X;
        l.XIntercept = p2.X - p2.Y / l.Slope;
    }
    return l;
}

} // namespace

int tViewState::ScreenX(long double x) const {
    return ToInt(RoundHalfEven(static_cast<long double>(Zoom) * x - ScrollX));
}

int tViewState::ScreenY(long double y) const {
    return ToInt(RoundHalfEven(static_cast<long double>(Zoom) * y - ScrollY));
}

int tViewState::WorldX(long double sx) const {
    return ToInt(RoundHalfEven((sx + ScrollX) / static_cast<long double>(Zoom)));
}

int tViewState::WorldY(long double sy) const {
    return ToInt(RoundHalfEven((sy + ScrollY) / static_cast<long double>(Zoom)));
}

std::int16_t Clamp16(long long v) {
    return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767));
}

int SnapValue(int v, int gridSize) {
    if (gridSize <= 0)
        return v;
    int r = v % gridSize;
    v -= r;
    // With a grid of 32, 48 leaves 16 and goes down to 32, while 50 leaves 18 and goes up to 64.
    if (r > gridSize / 2)
        v += gridSize;
    return v;
}

void tViewState::SnapToGrid(tWorldRect &r) const {
    if (!GridSnap)
        return;
    int cx = (r.Left + r.Right) / 2;
    int cy = (r.Top + r.Bottom) / 2;
    int dx = SnapValue(cx, GridSize) - cx;
    int dy = SnapValue(cy, GridSize) - cy;
    // Both edges move by the same amount, which keeps the size: 10..50 on a grid of 32 becomes
    // 12..52.
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

tIntersectResult Intersect(tPointR a, tPointR b, tPointR c, tPointR d, tPointR &point) {
    tLineForm l1 = LineOf(a, b);
    tLineForm l2 = LineOf(c, d);
    // Two vertical lines share the Infinite slope and end here, which leaves at most one vertical
    // line below. point is not set on this path.
    if (Equal(l1.Slope, l2.Slope)) {
        if (Equal(l1.YIntercept, l2.YIntercept) && Equal(l1.XIntercept, l2.XIntercept))
            return isCoincident;
        return isParallel;
    }
    long double x = 0, y = 0;
    if (!l1.Vertical && !l2.Vertical) {
        x = (l2.YIntercept - l1.YIntercept) / (l1.Slope - l2.Slope);
        y = l1.Slope * x + l1.YIntercept;
    } else if (l2.Vertical) {
        x = c.X;
        y = l1.Slope * x + l1.YIntercept;
    } else {
        x = a.X;
        y = l2.Slope * x + l2.YIntercept;
    }
    point = {x, y};
    if ((Equal(x, a.X) && Equal(y, a.Y)) || (Equal(x, b.X) && Equal(y, b.Y)))
        return isEndPoint;
    if (Between(x, a.X, b.X) && Between(y, a.Y, b.Y) && Between(x, c.X, d.X) &&
        Between(y, c.Y, d.Y))
        return isHit;
    return isMiss;
}

} // namespace fv
