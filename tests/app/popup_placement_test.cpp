// The side of the screen a status-bar button's bar stands along, from the bar's frame, or
// from the button alone when the bar cannot tell.

#include "src/app/popup_placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantorel::testing {
namespace {

using platform::Rect;

// A bar whose shape is clear decides by itself: a bar wider than tall gives Top or Bottom by the
// half of the screen it is in, and a bar taller than wide gives Left or Right. In the tall
// left-bar case the button is 8 points from both the top and the left side, so only the shape
// gives Left.
TEST(PopupPlacementTest, TheBarsSideComesFromItsShapeElseFromTheNearestSide) {
    const Rect screen{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        Rect button;
        std::optional<Rect> bar;
        BarSide side;
    };
    const Case cases[] = {
        {"a wide bar in the upper half", {1896, 1057, 22, 22}, Rect{0, 1056, 1920, 24}, BarSide::Top},
        {"a wide bar in the lower half", {1899, 2, 19, 19}, Rect{0, 0, 1920, 23}, BarSide::Bottom},
        {"a tall bar in the left half, its first button at the top",
         {8, 1048, 24, 24},
         Rect{0, 0, 40, 1080},
         BarSide::Left},
        {"a tall bar in the right half", {1888, 500, 24, 24}, Rect{1880, 0, 40, 1080}, BarSide::Right},
        {"a bar of one square button in the top right corner",
         {1897, 1057, 22, 22},
         Rect{1896, 1056, 24, 24},
         BarSide::Top},
        {"no bar: a button as near the top as the right side",
         {1897, 1057, 22, 22},
         std::nullopt,
         BarSide::Top},
        {"no bar: a button as near the bottom as the right side",
         {1899, 2, 19, 19},
         std::nullopt,
         BarSide::Bottom},
        {"no bar: a button nearer the left side than any other",
         {2, 500, 24, 24},
         std::nullopt,
         BarSide::Left},
        {"no bar: a button nearer the right side than any other",
         {1894, 500, 24, 24},
         std::nullopt,
         BarSide::Right},
    };
    // The no-bar cases tie a horizontal side with the right side (1 and 1 points, 2 and 2 points)
    // and expect Top or Bottom. The square one-button bar expects the same answer as having no
    // bar.
    for (const auto& c : cases) EXPECT_EQ(barSideOf(c.button, c.bar, screen), c.side) << c.what;
}

}  // namespace
}  // namespace vantorel::testing
