// World and screen coordinates, grid snapping and the plane geometry shared by hit testing,
// painting and the editor. World coordinates are signed 16-bit, x to the right, y downwards; a
// window shows them through one zoom factor and scroll offsets, kept program-wide in View.
#pragma once

#include <cstdint>

namespace fv {

struct tViewState {
    float Zoom = 1.0f;    // screen pixels per world unit
    float ScrollX = 0.0f; // screen position of the world origin, subtracted after scaling
    float ScrollY = 0.0f;
    bool GridSnap = true;
    std::uint8_t GridSize = 32;
    bool Overlay = false;
    bool Frames = false;
    bool Shadows = false;
    bool HidePictures = false; // "Hide Pictures"
    bool DrawingToMetafile = false;
};

// The program's view state. Tests that depend on it set what they need.
extern tViewState View;

int ScreenX(long double x);
int ScreenY(long double y);
int WorldX(long double sx);
int WorldY(long double sy);

// Round half to even, as every rounding of the model does.
long long RoundHalfEven(long double x);

// The nearest signed 16-bit value (world coordinates are stored in 16 bits).
std::int16_t Clamp16(long long v);

// A value on the grid: r = v mod g (sign of v); v - r, plus g when r > g div 2.
int SnapValue(int v, int gridSize);

struct tWorldRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const tWorldRect &) const = default;
};

// Moves the rectangle so that its centre lies on the grid, when grid snap is on.
void SnapToGrid(tWorldRect &r);

struct tPointR {
    long double X = 0, Y = 0;
};

enum tIntersectResult { isHit = 0, isEndPoint = 1, isMiss = 2, isCoincident = 3, isParallel = 4 };

// Segment A-B against segment C-D; the point when there is one.
tIntersectResult Intersect(tPointR a, tPointR b, tPointR c, tPointR d, tPointR &point);

} // namespace fv
