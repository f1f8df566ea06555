#include "platform/desktop/pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Point;

class PointerTest : public TwoScreenDesktop {};

struct StepCase {
    const char* name;
    Point from;
    Point delta;
    Point expected;
};

// Just inside the end of a half-open extent: the largest number below it.
double below(double edge) { return std::nextafter(edge, 0.0); }

// Screen 1: x 0..1440, y 0..900. Screen 2: x 1440..3360, y 0..1080. A pointer stopped by a
// side touches it, on every side alike, and stays on its screen.
const StepCase kSteps[] = {
    {"right free edge", {3000, 500}, {600, 0}, {below(3360), 500}},
    {"left free edge", {100, 500}, {-300, 0}, {0, 500}},
    {"bottom free edge", {100, 50}, {0, -80}, {100, 0}},
    {"top free edge of the shorter screen", {100, 850}, {0, 100}, {100, below(900)}},
    {"top free edge of the taller screen", {2000, 1000}, {0, 100}, {2000, below(1080)}},
    {"crosses where the screens touch", {1430, 500}, {20, 0}, {1450, 500}},
    {"crosses back", {1445, 500}, {-10, 0}, {1435, 500}},
    {"the taller screen's side above the short one is a free edge", {1450, 950}, {-30, 0}, {1440, 950}},
    {"a diagonal at an edge keeps its free part", {3350, 500}, {20, 15}, {below(3360), 515}},
    {"a step inside a screen is not changed", {700.25, 300.5}, {0.5, -0.25}, {700.75, 300.25}},
};

TEST_F(PointerTest, StepsAreConfinedToTheScreens) {
    for (const auto& c : kSteps) {
        SCOPED_TRACE(c.name);
        desktop.placePointer(c.from);
        ASSERT_EQ(desktop.pointerLocation(), c.from);
        desktop.movePointerBy(c.delta);
        EXPECT_EQ(desktop.pointerLocation(), c.expected);
        // Still on a screen: the poll finds the display it stopped on.
        const bool onAScreen =
            std::any_of(desktop.screens().begin(), desktop.screens().end(),
                        [&](const auto& s) { return s->frame().contains(desktop.pointerLocation()); });
        EXPECT_TRUE(onAScreen);
    }
}

TEST_F(PointerTest, RepeatedPushesAgainstAFreeEdgeStayOnIt) {
    desktop.placePointer({0, 500});
    for (int i = 0; i < 1000; ++i) desktop.movePointerBy({3, 0});
    EXPECT_EQ(desktop.pointerLocation(), (Point{3000, 500}));
    for (int i = 0; i < 1000; ++i) desktop.movePointerBy({3, 0});
    EXPECT_EQ(desktop.pointerLocation(), (Point{below(3360), 500}));
}

TEST_F(PointerTest, PlacingOffTheScreensLandsOnTheNearestScreen) {
    desktop.placePointer({100, 950});  // above the short screen's top
    EXPECT_EQ(desktop.pointerLocation(), (Point{100, below(900)}));
    desktop.placePointer({4000, -20});
    EXPECT_EQ(desktop.pointerLocation(), (Point{below(3360), 0}));
}

TEST_F(PointerTest, WarpFlipsFromTheTopLeftOfThePrimaryScreen) {
    platform::Pointer& pointer = *platform::current().pointer;
    // On screen 2, 100 points below the primary screen's top: y = 900 - 100.
    pointer.warp({2000, 100});
    EXPECT_EQ(pointer.location(), (Point{2000, 800}));
    // Above the primary screen's top edge, where only the taller screen 2 reaches.
    pointer.warp({2000, -150});
    EXPECT_EQ(pointer.location(), (Point{2000, 1050}));
    // The same height over screen 1 is off the screens: confined onto screen 1's top row.
    pointer.warp({100, -150});
    EXPECT_EQ(pointer.location(), (Point{100, below(900)}));
    EXPECT_EQ(desktop.warpCount(), 3u);
    ASSERT_TRUE(desktop.lastWarp());
    EXPECT_EQ(*desktop.lastWarp(), (Point{100, -150}));  // recorded as given, not as applied
}

TEST_F(PointerTest, UnpluggingTheScreenUnderThePointerMovesItOntoARemainingOne) {
    desktop.placePointer({3000, 1000});
    ASSERT_TRUE(desktop.disconnectScreen(kExternal));
    EXPECT_EQ(desktop.pointerLocation(), (Point{below(1440), below(900)}));
}

TEST_F(PointerTest, CursorHideAndShowAreCounted) {
    platform::Pointer& pointer = *platform::current().pointer;
    pointer.hideCursor();
    pointer.hideCursor();
    pointer.showCursor();
    EXPECT_EQ(desktop.cursorHides(), 2);
    EXPECT_EQ(desktop.cursorShows(), 1);
}

}  // namespace
}  // namespace vantorel::testing
