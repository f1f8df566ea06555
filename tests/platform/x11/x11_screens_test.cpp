#include <gtest/gtest.h>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_screen_list.h"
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

// Past its age the list reads the monitors alone, as they may change without a
// notification; while they are as they were, nothing else is asked of the server.
TEST_F(X11ScreensTest, AnAgedListReadsOnlyTheMonitorsWhileTheyStayAsTheyWere) {
    twoMonitors();
    ASSERT_EQ(screensNow().size(), 2u);
    // The requests the list's connection sends for one call of screens().
    auto requestsOfOneCall = [&] {
        xcb_connection_t* c = connection->xcb();
        const unsigned before = xcb_get_input_focus(c).sequence;
        xcb_discard_reply(c, before);
        (void)list->screens();
        const unsigned after = xcb_get_input_focus(c).sequence;
        xcb_discard_reply(c, after);
        return after - before - 1;
    };
    unsigned sent = 0;
    ASSERT_TRUE(
        X11Session::waitFor([&] { return (sent = requestsOfOneCall()) > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(list->screens().size(), 2u);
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

// A dock that sets no strut (trayer's way) reserves the strip it stands in along its side;
// the panel is followed as it moves, goes and comes back.
TEST_F(X11ScreensTest, ADockWithoutAStrutReservesItsStripAndIsFollowed) {
    X11Connection& probe = session().probe();
    const xcb_window_t tray = TestWindow{.width = 60, .height = 24, .types = {"DOCK"}}.make(probe);
    made.push_back(tray);
    ASSERT_TRUE(session().waitForListed(tray));
    // Asked through the main screen, the list is read again only when an event says that
    // something changed (not because its last read grew old).
    const auto visibleIs = [&](Rect expected) {
        return X11Session::waitFor([&] {
            connection->dispatchPending();
            const auto main = list->mainScreen();
            return main && main->visibleFrame() == expected;
        });
    };
    // The window manager places a new window where it likes: the panel asks for its place.
    const auto moveTo = [&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
        const std::uint32_t place[] = {x, y, width, height};
        xcb_configure_window(
            probe.xcb(), tray,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            place);
        vantorel::testing::sync(probe);
    };
    moveTo(3300, 0, 60, 24);
    EXPECT_TRUE(visibleIs(Rect{0, 0, 3360, 1056})) << "at the top right";
    EXPECT_EQ(list->screens()[0]->frame(), (Rect{0, 0, 3360, 1080}));

    moveTo(0, 1050, 60, 30);
    EXPECT_TRUE(visibleIs(Rect{0, 30, 3360, 1050})) << "at the bottom left";

    xcb_unmap_window(probe.xcb(), tray);
    vantorel::testing::sync(probe);
    EXPECT_TRUE(visibleIs(Rect{0, 0, 3360, 1080})) << "gone";
    xcb_map_window(probe.xcb(), tray);
    vantorel::testing::sync(probe);
    moveTo(3300, 0, 60, 24);
    EXPECT_TRUE(visibleIs(Rect{0, 0, 3360, 1056})) << "back";
}

// A monitor plugged in shows the panel that stands on it; the one beside it stays whole.
TEST_F(X11ScreensTest, APluggedInMonitorShowsThePanelOnIt) {
    X11Connection& probe = session().probe();
    const xcb_window_t tray = TestWindow{.width = 60, .height = 24, .types = {"DOCK"}}.make(probe);
    made.push_back(tray);
    ASSERT_TRUE(session().waitForListed(tray));
    const std::uint32_t place[] = {3300, 0};
    xcb_configure_window(probe.xcb(), tray, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    vantorel::testing::sync(probe);
    ASSERT_TRUE(X11Session::waitFor([&] {
        return screensNow()[0]->visibleFrame() == Rect{0, 0, 3360, 1056};
    }));
    twoMonitors();
    EXPECT_TRUE(X11Session::waitFor([&] {
        connection->dispatchPending();
        const auto screens = list->screens();
        return screens.size() == 2 && screens[1]->visibleFrame() == Rect{1440, -180, 1920, 1056} &&
               screens[0]->visibleFrame() == Rect{0, 0, 1440, 900};
    }));
}

// A panel's range that ends one pixel into the next monitor (i3bar gives its last pixel + 1)
// leaves that monitor whole.
TEST(X11ScreensVisibleFrameTest, AStrutReachingOnePixelIntoTheNextMonitorLeavesItWhole) {
    using platform::x11::PixelRect;
    using platform::x11::Strut;
    using platform::x11::X11Layout;
    const std::vector<Strut> struts{Strut{Strut::Side::Bottom, 23, 0, 1920}};
    EXPECT_EQ(X11Layout::visiblePixels(PixelRect{0, 0, 1920, 1080}, std::nullopt, struts, 3840, 1080),
              (PixelRect{0, 0, 1920, 1057}));
    EXPECT_EQ(X11Layout::visiblePixels(PixelRect{1920, 0, 1920, 1080}, std::nullopt, struts, 3840, 1080),
              (PixelRect{1920, 0, 1920, 1080}));
}

// Where a dock without a strut stands, and the strip it reserves (1920 x 1080 beside a
// 1440 x 900 monitor to its right).
TEST(X11ScreensVisibleFrameTest, ADockWithoutAStrutReservesTheStripAlongItsSide) {
    using platform::x11::PixelRect;
    using platform::x11::Strut;
    const std::vector<PixelRect> monitors{PixelRect{0, 0, 1920, 1080}, PixelRect{1920, 0, 1440, 900}};
    const struct {
        const char* what;
        PixelRect dock;
        std::optional<Strut> strip;
    } cases[] = {
        {"a tray in the top right corner", {1896, 0, 24, 24}, Strut{Strut::Side::Top, 24, 1896, 1919}},
        {"a tray at the top right of the second monitor",
         {3300, 0, 60, 24},
         Strut{Strut::Side::Top, 24, 3300, 3359}},
        {"a bar along the bottom", {0, 1050, 1920, 30}, Strut{Strut::Side::Bottom, 30, 0, 1919}},
        {"the bottom of the shorter monitor",
         {1920, 870, 1440, 30},
         Strut{Strut::Side::Bottom, 210, 1920, 3359}},
        {"a tall panel at the left", {0, 0, 40, 1080}, Strut{Strut::Side::Left, 40, 0, 1079}},
        {"a panel standing in the top left corner", {0, 0, 40, 600}, Strut{Strut::Side::Left, 40, 0, 599}},
        {"an empty tray in the top right corner", {1918, 0, 2, 24}, Strut{Strut::Side::Top, 24, 1918, 1919}},
        {"a short one at the right, standing", {3310, 300, 50, 200}, Strut{Strut::Side::Right, 50, 300, 499}},
        {"against a side that the other monitor continues", {1870, 400, 50, 200}, std::nullopt},
        {"floating in the middle", {800, 400, 100, 30}, std::nullopt},
        {"covering most of the monitor", {0, 0, 1920, 800}, std::nullopt},
        {"no area", {0, 0, 0, 24}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto strip = platform::x11::strutOfDock(c.dock, monitors, 3360, 1080);
        ASSERT_EQ(strip.has_value(), c.strip.has_value()) << c.what;
        if (!strip) continue;
        EXPECT_EQ(strip->side, c.strip->side) << c.what;
        EXPECT_EQ(strip->thickness, c.strip->thickness) << c.what;
        EXPECT_EQ(strip->start, c.strip->start) << c.what;
        EXPECT_EQ(strip->end, c.strip->end) << c.what;
    }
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
        // Fewer dots an inch than 96 (Enlightenment sets 75): still one pixel a point.
        {"Xft.dpi:\t75\n", 1},
        {"Xft.dpi: 48", 1},
        {"Xft.dpiX:\t192\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11ScreenList::scaleFromResources(c.resources), c.scale) << c.resources;
}

}  // namespace
