#include <gtest/gtest.h>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screen_list.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Rect;
using platform::ScreenRef;
using platform::x11::X11Connection;
using platform::x11::X11Screen;
using platform::x11::X11ScreenList;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

std::uint32_t idOf(const ScreenRef& s) { return static_cast<const X11Screen&>(*s).displayId(); }

class X11ScreensTest : public vantorel::testing::X11Suite<X11ScreensTest> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        list = std::make_unique<X11ScreenList>(*connection);
    }
    void TearDown() override {
        list.reset();
        connection.reset();
        if (!session_) return;
        for (const auto w : made) xcb_destroy_window(session().probe().xcb(), w);
        for (const auto w : made) session().waitForListed(w, false);
        for (const auto pid : pids) session().end(pid);
        // Back to the one monitor the server starts with.
        session().run({"xrandr", "--delmonitor", "right"});
        session().run({"xrandr", "--delmonitor", "left"});
        session().run({"xrandr", "--setmonitor", "screen", "3360/889x1080/286+0+0", "screen"});
        setResources("");
    }
    void twoMonitors() {
        ASSERT_TRUE(session().run({"xrandr", "--setmonitor", "left", "1440/380x900/240+0+0", "screen"}));
        ASSERT_TRUE(session().run({"xrandr", "--setmonitor", "right", "1920/510x1080/290+1440+0", "none"}));
    }
    // Writes the root's resource string, as xrdb does.
    void setResources(const std::string& text) {
        X11Connection& probe = session().probe();
        if (text.empty()) {
            xcb_delete_property(probe.xcb(), probe.root(), probe.atom("RESOURCE_MANAGER"));
        } else {
            xcb_change_property(probe.xcb(), XCB_PROP_MODE_REPLACE, probe.root(),
                                probe.atom("RESOURCE_MANAGER"), XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(text.size()), text.data());
        }
        free(xcb_get_input_focus_reply(probe.xcb(), xcb_get_input_focus(probe.xcb()), nullptr));
    }
    // Events that arrived meanwhile are taken in, as the run loop does before each wait.
    std::vector<ScreenRef> screensNow() {
        connection->dispatchPending();
        list->refresh();
        return list->screens();
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenList> list;
    std::vector<xcb_window_t> made;
    std::vector<pid_t> pids;
};

TEST_F(X11ScreensTest, OneMonitorIsTheWholeScreenWithDisplayIdOne) {
    const auto screens = screensNow();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0]->frame(), (Rect{0, 0, 3360, 1080}));
    EXPECT_EQ(screens[0]->visibleFrame(), (Rect{0, 0, 3360, 1080}));
    EXPECT_EQ(screens[0]->backingScaleFactor(), 1);
    EXPECT_EQ(screens[0]->localizedName(), "screen");
    EXPECT_EQ(idOf(screens[0]), 1u);
    EXPECT_EQ(screens[0]->deviceDescription().at("NSScreenNumber").toInteger(), 1);
    EXPECT_EQ(list->primaryDisplayId(), 1u);
}

// The primary monitor sits at the origin; a taller monitor beside it reaches below it.
TEST_F(X11ScreensTest, TwoMonitorsInGlobalPointsFromThePrimarysBottomLeft) {
    twoMonitors();
    const auto screens = screensNow();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->frame(), (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(screens[1]->frame(), (Rect{1440, -180, 1920, 1080}));
    // The left monitor keeps the server's output; the right one, set by hand, has none.
    EXPECT_EQ(screens[0]->localizedName(), "screen");
    EXPECT_EQ(screens[1]->localizedName(), "right");
    EXPECT_EQ(idOf(screens[0]), 1u);
    EXPECT_EQ(idOf(screens[1]), 2u);
    EXPECT_EQ(list->mainScreen(), screens[0]);
}

// Ids stay with their monitors; an unplugged monitor's handle keeps its values, and it
// comes back under its old id.
TEST_F(X11ScreensTest, HotPlugKeepsIdsAndObjects) {
    twoMonitors();
    const auto before = screensNow();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(session().run({"xrandr", "--delmonitor", "right"}));
    // No notification comes for a monitor set by hand: the next rescan finds it.
    ASSERT_TRUE(X11Session::waitFor([&] { return list->screens().size() == 1; }, std::chrono::seconds(5)));
    const auto after = list->screens();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(before[1]->frame(), (Rect{1440, -180, 1920, 1080}));
    ASSERT_TRUE(session().run({"xrandr", "--setmonitor", "right", "1920/510x1080/290+1440+0", "none"}));
    const auto again = screensNow();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], before[0]);
    EXPECT_EQ(idOf(again[1]), 2u);
}

TEST_F(X11ScreensTest, XftDpiSetsTheBackingScale) {
    twoMonitors();
    setResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
    const auto screens = screensNow();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->backingScaleFactor(), 2);
    EXPECT_EQ(screens[0]->frame(), (Rect{0, 0, 720, 450}));
    EXPECT_EQ(screens[1]->frame(), (Rect{720, -90, 960, 540}));
    EXPECT_EQ(screens[0]->convertRectToBacking(Rect{1, 2, 3, 4}), (Rect{2, 4, 6, 8}));
}

// A panel along the bottom of the right monitor reserves its height there, as the Dock does;
// the left monitor, which the panel does not reach, keeps its whole frame.
TEST_F(X11ScreensTest, APanelsStrutLeavesTheVisibleFrame) {
    twoMonitors();
    // left, right, top, bottom, then the ranges: bottom from x 1440 to 3359.
    const std::vector<std::uint32_t> strut{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1440, 3359};
    const xcb_window_t panel =
        TestWindow{.x = 1440, .y = 1040, .width = 1920, .height = 40, .types = {"DOCK"}, .strut = strut}.make(
            session().probe());
    made.push_back(panel);
    ASSERT_TRUE(session().waitForListed(panel));
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto screens = screensNow();
        return screens.size() == 2 && screens[1]->visibleFrame() == Rect{1440, -140, 1920, 1040};
    }));
    EXPECT_EQ(list->screens()[0]->visibleFrame(), (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(list->screens()[1]->frame(), (Rect{1440, -180, 1920, 1080}));
}

// The main screen is the one that holds most of the active window.
TEST_F(X11ScreensTest, TheMainScreenHoldsTheActiveWindow) {
    twoMonitors();
    const auto screens = screensNow();
    ASSERT_EQ(screens.size(), 2u);
    const pid_t left = session().xterm("LeftTerm", "Left", "grey", "40x10+100+100");
    const pid_t right = session().xterm("RightTerm", "Right", "grey", "40x10+2000+100");
    pids = {left, right};
    const xcb_window_t leftWindow = session().waitForWindow(left);
    const xcb_window_t rightWindow = session().waitForWindow(right);
    ASSERT_TRUE(session().run({"xdotool", "windowactivate", "--sync", std::to_string(rightWindow)}));
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return list->mainScreen() == screens[1];
    }));
    ASSERT_TRUE(session().run({"xdotool", "windowactivate", "--sync", std::to_string(leftWindow)}));
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        return list->mainScreen() == screens[0];
    }));
}

TEST(X11ScreensScaleTest, ResourceStringsGiveTheScale) {
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t192\n", 2},
        {"Xft.dpi: 144", 1.5},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25},
        {"", 1},
        {"Xft.dpi:\tlots\n", 1},
        {"Xft.dpi:\t-96\n", 1},
        {"Xft.dpiX:\t192\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11ScreenList::scaleFromResources(c.resources), c.scale) << c.resources;
}

}  // namespace
