/*
 * Tests the arithmetic that places elements: conversion between world and screen positions,
 * snapping to a grid and the intersection of two segments. The conversions and SnapToGrid work
 * from the zoom, scroll and grid settings of the view state, so a test sets those first; SnapValue
 * and Intersect are called with plain arguments. The expected values pin down how halves round and
 * which code a border case gets.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>

using namespace fv;

namespace {

// The view state is program-wide; every test starts from the built-in one.
class Geometry : public ::testing::Test {
protected:
    tViewState View;
};

} // namespace

TEST_F(Geometry, ScreenAndWorldFollowZoomAndScroll) {
    View.Zoom = 2.0f;
    View.ScrollX = 10.0f;
    View.ScrollY = 0.0f;
    // A screen position is world times zoom minus scroll, 20 * 2 - 10 = 30, and the way back is
    // (30 + 10) / 2 = 20.
    EXPECT_EQ(View.ScreenX(20), 30);
    EXPECT_EQ(View.ScreenY(5), 10);
    EXPECT_EQ(View.WorldX(30), 20);
    EXPECT_EQ(View.WorldY(10), 5);
    EXPECT_EQ(View.WorldX(-9), 0); // (-9 + 10) / 2 = 0.5 rounds to even
    EXPECT_EQ(View.WorldX(-7), 2); // 1.5 rounds to 2
    View.Zoom = 0.5f;
    View.ScrollX = 0.0f;
    EXPECT_EQ(View.ScreenX(5), 2); // 2.5 -> 2
    EXPECT_EQ(View.ScreenX(7), 4); // 3.5 -> 4
    // -2.5 goes to the even neighbour too, so halves are not rounded away from zero.
    EXPECT_EQ(View.ScreenX(-5), -2);
}

TEST_F(Geometry, SnapValueRoundsHalfDown) {
    // 12 leaves a remainder of 4, exactly half of 8, and goes down to 8; 13 leaves 5 and goes up
    // to 16. -13 leaves -5, which is not above half, so it ends at -8. A grid of 0 returns the
    // value unchanged.
    struct Case {
        int V, Grid, Out;
    } cases[] = {{12, 8, 8},   {13, 8, 16},  {4, 8, 0},    {5, 8, 8}, {16, 8, 16},
                 {0, 8, 0},    {-12, 8, -8}, {-13, 8, -8}, // the remainder keeps v's sign
                 {47, 32, 32}, {49, 32, 64}, {7, 0, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(SnapValue(c.V, c.Grid), c.Out) << c.V << " grid " << c.Grid;
}

TEST_F(Geometry, SnapToGridMovesTheCentre) {
    View.GridSize = 8;
    tWorldRect r{0, 0, 25, 11}; // centre (12, 5) -> (8, 8)
    View.SnapToGrid(r);
    // The whole rectangle moves by the shift of its centre, -4 and +3, so it stays 25 wide and 11
    // high.
    EXPECT_EQ(r, (tWorldRect{-4, 3, 21, 14}));
    View.GridSnap = false;
    tWorldRect kept{0, 0, 25, 11};
    View.SnapToGrid(kept);
    EXPECT_EQ(kept, (tWorldRect{0, 0, 25, 11}));
}

// The order of the segments matters: touching an end of the first gives isEndPoint, while touching
// only an end of the second is a plain hit. In the last case the sloped line reaches y = 5 at x =
// 15, between 10 and 20.
TEST_F(Geometry, IntersectCodes) {
    struct Case {
        const char *What;
        tPointR A, B, C, D;
        tIntersectResult Expected;
    } cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, isHit},
        {"horizontal and vertical", {-5, 0}, {5, 0}, {0, -5}, {0, 5}, isHit},
        {"beyond segment 2", {0, 0}, {10, 10}, {20, 0}, {20, 5}, isMiss},
        {"beyond segment 1", {0, 0}, {1, 1}, {0, 10}, {10, 0}, isMiss},
        {"at an end of segment 1", {5, 0}, {-5, 0}, {5, -5}, {5, 5}, isEndPoint},
        {"at an end of segment 2 only", {-5, 0}, {5, 0}, {0, 0}, {0, 5}, isHit},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, isCoincident},
        {"collinear sloped", {0, 0}, {4, 4}, {2, 2}, {8, 8}, isCoincident},
        {"parallel", {0, 0}, {10, 0}, {0, 3}, {10, 3}, isParallel},
        {"parallel verticals", {1, 0}, {1, 10}, {2, 0}, {2, 10}, isParallel},
        {"sloped against horizontal", {0, 0}, {30, 10}, {20, 5}, {10, 5}, isHit},
    };
    for (const Case &c : cases) {
        tPointR p;
        EXPECT_EQ(Intersect(c.A, c.B, c.C, c.D, p), c.Expected) << c.What;
    }
}

TEST_F(Geometry, IntersectGivesThePoint) {
    tPointR p;
    ASSERT_EQ(Intersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, p), isHit);
    // The sloped pair is allowed a rounding error; the axis-parallel pair below must come out
    // exact.
    EXPECT_NEAR(static_cast<double>(p.X), 5.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(p.Y), 5.0, 1e-12);
    ASSERT_EQ(Intersect({0, 0}, {100, 0}, {80, -30}, {80, 30}, p), isHit);
    EXPECT_EQ(p.X, 80.0L);
    EXPECT_EQ(p.Y, 0.0L);
}
