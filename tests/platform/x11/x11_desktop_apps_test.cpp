// Who an application is, on every desktop: a client that states no process id is one of its
// own (the front one when its window is active, activated through the window manager), and a
// window whose desktop does not exist is listed wherever the window manager shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/desktop/x11_desktop_services.h"
#include "tests/platform/x11/x11_desktop_suite.h"

namespace {

using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::X11Session;

// Each test gets a fresh connection and desktop services over the suite's shared session, and
// records the pids it spawns so TearDown can end them.
class X11DesktopAppsTest : public vantorel::testing::DesktopSuite<X11DesktopAppsTest> {
protected:
    void SetUp() override {
        DesktopSuite::SetUp();
        // Returns before connecting when the base skipped or failed, so connection and services
        // can be null; TearDown's resets handle that.
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection);
    }
    void TearDown() override {
        // Services goes first because it was built on a reference to *connection.
        services.reset();
        connection.reset();
        // Without a started session, session() would dereference an empty slot.
        if (!hasSession()) return;
        // Ends this test's clients and shows the first desktop again, so the next test on the
        // shared session finds it as it was.
        for (const auto pid : pids) session().end(pid);
        session().showFirstDesktop();
    }
    pid_t start(const std::vector<std::string>& argv) {
        pids.push_back(session().spawn(argv));
        return pids.back();
    }
    // True only when xdotool succeeds and the session then sees `w` become the active window.
    bool activate(xcb_window_t w) {
        return session().run({"xdotool", "windowactivate", std::to_string(w)}) && session().waitForActive(w);
    }
    platform::RunningApplicationRef front() {
        // Pending events are handled first, so the frontmost application reflects the latest
        // activation.
        connection->dispatchPending();
        return services->workspace().frontmostApplication();
    }
    // The window list's entry of a window, if it is on screen.
    std::optional<platform::Dictionary> listed(xcb_window_t w) {
        connection->dispatchPending();
        // A failed list reads as empty, so `w` is simply not listed; the window id is widened to
        // int64 to match kCGWindowNumber.
        for (const auto& v : services->windowServer().onScreenWindowList().value_or(platform::List{}))
            if (v.dictionary()->at("kCGWindowNumber").toInteger() == std::int64_t{w}) return *v.dictionary();
        return std::nullopt;
    }
    bool viewable(xcb_window_t w) {
        // Asks the probe connection, not the one under test, so the map state comes from the
        // server itself; a failed reply reads as not viewable.
        xcb_connection_t* c = session().probe().xcb();
        platform::x11::XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;
    std::vector<pid_t> pids;
};

TEST_P(X11DesktopAppsTest, AClientWithoutAProcessIdIsAnApplicationWithItsWindow) {
    const pid_t calcPid = start({"xcalc"});
    const xcb_window_t calc = session().waitForWindowOfClass("XCalc");
    ASSERT_NE(calc, XCB_WINDOW_NONE);
    // A second client with its own class, so focus can be moved away from xcalc.
    const xcb_window_t red = session().waitForWindow(start({"xterm", "-class", "RedTerm", "-bg", "red"}));
    ASSERT_NE(red, XCB_WINDOW_NONE);

    ASSERT_TRUE(activate(calc));
    // Both the front application and, further down, the window list must carry the pid xcalc was
    // spawned with; the message prints 0 when there is no front application.
    ASSERT_TRUE(X11Session::waitFor([&] { return front() && front()->processIdentifier() == calcPid; }))
        << "front: " << (front() ? front()->processIdentifier() : 0);
    EXPECT_EQ(front()->localizedName(), "XCalc");
    const auto entry = listed(calc);
    ASSERT_TRUE(entry) << "the window list leaves xcalc out";
    EXPECT_EQ(entry->at("kCGWindowOwnerPID").toInteger(), calcPid);

    // With red active, activating the xcalc application must be a visible change of focus through
    // the window manager.
    ASSERT_TRUE(activate(red));
    const auto app = services->applications().application(calcPid);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->activate(platform::ActivateAllWindows));
    EXPECT_TRUE(session().waitForActive(calc)) << "active: " << session().activeWindow();
}

TEST_P(X11DesktopAppsTest, AWindowOnADesktopThatDoesNotExistIsListedWhereItShows) {
    const xcb_window_t lost = session().waitForWindow(start({"xterm", "-class", "LostTerm", "-bg", "grey"}));
    ASSERT_NE(lost, XCB_WINDOW_NONE);
    ASSERT_TRUE(session().run({"xprop", "-id", std::to_string(lost), "-f", "_NET_WM_DESKTOP", "32c", "-set",
                               "_NET_WM_DESKTOP", "999"}));
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto d = session().cardinals(lost, "_NET_WM_DESKTOP");
        return !d.empty() && d[0] != 0;
    }));
    for (const std::uint32_t d : {1u, 0u}) {
        ASSERT_TRUE(session().switchToDesktop(d));
        // Listed exactly while the window manager shows it.
        EXPECT_TRUE(X11Session::waitFor([&] { return viewable(lost) == listed(lost).has_value(); }))
            << "on desktop " << d << " viewable " << viewable(lost) << ", its desktop "
            << session().cardinals(lost, "_NET_WM_DESKTOP").at(0);
    }
    EXPECT_TRUE(viewable(lost));
    EXPECT_TRUE(listed(lost));
}

VANTOREL_ON_TRAY_DESKTOPS(X11DesktopAppsTest);

}  // namespace
