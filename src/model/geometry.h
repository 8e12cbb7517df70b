// World and screen coordinates, grid snapping and the plane geometry shared by hit testing,
// painting and the editor. World coordinates are signed 16-bit, x to the right, y downwards; a
// window shows them through one zoom factor and scroll offsets, kept in its session's view state.
#pragma once

#include <cstdint>

#include "model/real.h"

namespace fv {

struct tWorldRect;

// How a session shows its model: the Graph window's zoom and scroll position, the grid and the
// drawing options of the settings file.
struct tViewState {
    float Zoom = 1.0f;    // screen pixels per world unit
    float ScrollX = 0.0f; // screen position of the world origin, subtracted after scaling
    float ScrollY = 0.0f;
    bool GridSnap = true;
    std::uint8_t GridSize = 32;
    bool Overlay = false;
    bool Frames = false;
    bool Shadows = false;
    bool DrawingToMetafile = false;

    int ScreenX(long double x) const;
    int ScreenY(long double y) const;
    int WorldX(long double sx) const;
    int WorldY(long double sy) const;
    // Moves the rectangle so that its centre lies on the grid, when grid snap is on.
    void SnapToGrid(tWorldRect &r) const;
};

// The nearest signed 16-bit value (world coordinates are stored in 16 bits).
std::int16_t Clamp16(long long v);

// A value on the grid: r = v mod g (sign of v); v - r, plus g when r > g div 2.
int SnapValue(int v, int gridSize);

struct tWorldRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const tWorldRect &) const = default;
};

struct tPointR {
    long double X = 0, Y = 0;
};

enum tIntersectResult { isHit = 0, isEndPoint = 1, isMiss = 2, isCoincident = 3, isParallel = 4 };

// Segment A-B against segment C-D; the point when there is one.
tIntersectResult Intersect(tPointR a, tPointR b, tPointR c, tPointR d, tPointR &point);

} // namespace fv
