/*
 * Checks the rectangle arithmetic from geometry.h: point and rectangle containment, intersection
 * and equality. A Rect is an origin plus a size, and its far edges (origin plus width or height)
 * lie outside it, so containment is half-open. That rule is what lets two screens meet at an edge
 * without both claiming the points on it.
 */
#include "platform/base/geometry.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RectContainsPoint, IsHalfOpen) {
    const Rect r{0, 0, 1440, 900};
    struct Case {
        Point p;
        bool inside;
    };
    // With size 1440 by 900 the inside runs from 0 up to but not including 1440 and 900, so
    // 1439.999 is in and 1440 is out on either axis.
    const Case cases[] = {
        {{0, 0}, true},          {{1439.999, 899.999}, true}, {{1440, 10}, false},
        {{10, 900}, false},      {{-0.001, 10}, false},       {{10, -0.001}, false},
        {{720, 450}, true},      {{1440, 900}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(RectContainsPoint, TouchingScreensNeverShareAPoint) {
    const Rect left{0, 0, 1440, 900};
    // right starts where left ends (0 + 1440 = 1440), so x = 1440 is outside left and inside
    // right; 1439.5 and 1440.5 fall on one side each.
    const Rect right{1440, 0, 1920, 1080};
    for (double x : {1439.5, 1440.0, 1440.5}) {
        const Point p{x, 100};
        EXPECT_NE(left.contains(p), right.contains(p)) << x;
    }
}

TEST(RectContainsRect, EqualRectangleCounts) {
    const Rect outer{100, 100, 800, 500};
    EXPECT_TRUE(outer.contains(outer));
    EXPECT_TRUE(outer.contains(Rect{100, 100, 400, 500}));
    EXPECT_FALSE(outer.contains(Rect{99, 100, 800, 500}));
    EXPECT_FALSE(outer.contains(Rect{100, 100, 800.5, 500}));
    EXPECT_FALSE(Rect(100, 100, 400, 500).contains(outer));
}

TEST(RectIntersection, OverlapAndDisjoint) {
    const Rect a{0, 0, 100, 100};
    // On x [0,100) meets [50,150) and on y [0,100) meets [25,125), giving origin (50, 25) and size
    // 50 by 75.
    EXPECT_EQ(a.intersection(Rect{50, 25, 100, 100}), (Rect{50, 25, 50, 75}));
    EXPECT_EQ(a.intersection(Rect{20, 20, 10, 10}), (Rect{20, 20, 10, 10}));
    // Touching edges share no area.
    EXPECT_EQ(a.intersection(Rect{100, 0, 50, 50}), Rect{});
    EXPECT_EQ(a.intersection(Rect{300, 300, 5, 5}), Rect{});
    EXPECT_FALSE(a.intersects(Rect{100, 0, 50, 50}));
}

TEST(RectEquality, ComparesEveryField) {
    EXPECT_EQ((Rect{1, 2, 3, 4}), (Rect{Point{1, 2}, Size{3, 4}}));
    EXPECT_NE((Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 5}));
    // Origin (1, 2) with size (3, 4): maxX = 1 + 3 = 4 and maxY = 2 + 4 = 6.
    EXPECT_EQ((Rect{1, 2, 3, 4}).maxX(), 4);
    EXPECT_EQ((Rect{1, 2, 3, 4}).maxY(), 6);
}

}  // namespace
}  // namespace platform
