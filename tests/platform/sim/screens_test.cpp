/*
 * Checks the simulated screen list as seen through the installed platform. It covers the defaults
 * a newly connected screen reports, what a scenario can strip from a screen's description, how
 * screen objects keep or lose their identity across connects and disconnects, and how the main
 * screen is chosen. Each test starts from the two-screen fixture, whose screens answer to ids 1
 * and 2, changes it through desktop, and reads the result back through list().
 */
#include <gtest/gtest.h>

#include "platform/desktop/screen.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Rect;
using platform::Value;

class ScreensTest : public TwoScreenDesktop {
protected:
    // Reads screens through platform::current(), so each test checks what the installed platform
    // exposes rather than the desktop's own bookkeeping.
    platform::ScreenList& list() { return *platform::current().screens; }
};

TEST_F(ScreensTest, DefaultsOfAConnectedScreen) {
    ASSERT_TRUE(desktop.connectScreen({.id = 7, .frame = {-1280, 100, 1280, 800}}));
    const auto s = list().screens().back();
    EXPECT_EQ(s->frame(), (Rect{-1280, 100, 1280, 800}));
    // No scale was given, so the screen reports 2. The visible frame below it is worked from this:
    // y 100 + 70 = 170 and height 800 − 24 − 70 = 706.
    EXPECT_EQ(s->backingScaleFactor(), 2);
    EXPECT_EQ(s->localizedName(), "Display 7");
    // Less a 24-point menu bar at the top and a 70-point Dock at the bottom.
    EXPECT_EQ(s->visibleFrame(), (Rect{-1280, 170, 1280, 706}));
    EXPECT_EQ(s->deviceDescription().at("NSScreenNumber"), Value(7));
    EXPECT_EQ(s->colorSpaceName(), "sRGB IEC61966-2.1");
    // Each component is multiplied by the scale factor 2, fractions included, so a height of 40.5
    // becomes 81.
    EXPECT_EQ(s->convertRectToBacking({10, 20, 30, 40.5}), (Rect{20, 40, 60, 81}));
}

TEST_F(ScreensTest, WhatAScreenLeavesOutOfItsDescription) {
    // A scenario can give its own visible frame and drop the screen number and colour space. The
    // next lines check that each is honoured.
    ASSERT_TRUE(desktop.connectScreen({.id = 7,
                                       .frame = {3360, 0, 800, 600},
                                       .visibleFrame = Rect{3360, 0, 800, 580},
                                       .noNumber = true,
                                       .noColorSpace = true}));
    const auto s = list().screens().back();
    // The description is empty once the number is dropped, so the NSScreenNumber key checked in
    // the previous test is the only one it carries here.
    EXPECT_TRUE(s->deviceDescription().empty());
    EXPECT_FALSE(s->colorSpaceName());
    EXPECT_EQ(s->visibleFrame(), (Rect{3360, 0, 800, 580}));
}

TEST_F(ScreensTest, ScreensKeepTheirIdentityWhileConnected) {
    const auto before = list().screens();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(desktop.connectScreen({.id = 3, .frame = {0, 900, 1440, 900}}));
    const auto after = list().screens();
    ASSERT_EQ(after.size(), 3u);
    // Connecting a third screen leaves the first two as the very same objects; pointer equality is
    // compared, not contents.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    ASSERT_TRUE(desktop.disconnectScreen(2));
    const auto unplugged = list().screens();
    ASSERT_EQ(unplugged.size(), 2u);
    EXPECT_EQ(unplugged[0], before[0]);
    // Removing id 2 moves the id 3 screen, which was third, into second place.
    EXPECT_EQ(unplugged[1], after[2]);
    // A handle kept after unplugging still answers.
    EXPECT_EQ(before[1]->localizedName(), "External Display");
    // Plugged in again it is a new screen object.
    ASSERT_TRUE(desktop.connectScreen({.id = 2, .frame = {1440, 0, 1920, 1080}, .scale = 1}));
    EXPECT_NE(list().screens().back(), before[1]);
    // Id 2 is connected again by now, so a second connect with the same id is refused.
    EXPECT_FALSE(desktop.connectScreen({.id = 2, .frame = {0, 0, 1, 1}}));
}

TEST_F(ScreensTest, MainScreenChoices) {
    EXPECT_EQ(list().mainScreen(), desktop.screen(1));
    desktop.setMainScreen(2);
    EXPECT_EQ(list().mainScreen(), desktop.screen(2));
    desktop.disconnectScreen(2);
    EXPECT_EQ(list().mainScreen(), desktop.screen(1));  // the chosen one went away: the first
    desktop.setNoMainScreen();
    // Unlike the fallback above, clearing the main screen yields nullptr rather than the first
    // screen.
    EXPECT_EQ(list().mainScreen(), nullptr);
}

}  // namespace
}  // namespace vantorel::testing
