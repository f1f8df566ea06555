// Every desktop the program is tested on, as the other desktop tests expect to find it: a
// window manager that manages clients and switches desktops, a tray, the panel's strut in the
// work area, and the program running on it with its icon in the tray.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/x11/program_test.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using vantorel::testing::Desktop;
using vantorel::testing::readFile;
using vantorel::testing::X11Session;

class X11DesktopSmokeTest : public vantorel::testing::DesktopProgramTest<X11DesktopSmokeTest> {
protected:
    // A client of its own on the first desktop, shown.
    xcb_window_t startClient() {
        const xcb_window_t client =
            session().waitForWindow(adopt(session().xterm("SmokeTerm", "Smoke", "red")));
        if (client != XCB_WINDOW_NONE) X11Session::waitFor([&] { return viewable(client); });
        return client;
    }
};

// Where each desktop's panel takes room from the screen.
enum class Strut { None, Left, Bottom, NoWorkArea };

Strut strutOf(Desktop desktop) {
    switch (desktop) {
        case Desktop::OpenboxTint2:
            return Strut::Left;
        case Desktop::Xfce:
        case Desktop::IceWM:
        case Desktop::Jwm:
            return Strut::Bottom;
        case Desktop::I3:
            return Strut::NoWorkArea;
        case Desktop::Openbox:
        case Desktop::OpenboxTrayer:
        case Desktop::Dwm:
            break;
    }
    return Strut::None;
}

TEST_P(X11DesktopSmokeTest, ItManagesAClientOwnsTheTrayAndShowsThePanelsStrut) {
    const xcb_window_t client = startClient();
    ASSERT_NE(client, XCB_WINDOW_NONE) << "the window manager did not manage the xterm";
    EXPECT_TRUE(viewable(client));
    EXPECT_NE(session().waitForTray(), XCB_WINDOW_NONE) << "nobody owns the tray selection";

    const auto area = session().workArea();
    const auto width = std::uint32_t(session().probe().screen().width_in_pixels);
    const auto height = std::uint32_t(session().probe().screen().height_in_pixels);
    using Area = std::vector<std::uint32_t>;
    switch (strutOf(desktop())) {
        case Strut::NoWorkArea:
            EXPECT_FALSE(area) << "a work area of " << testing::PrintToString(*area);
            break;
        case Strut::None:
            EXPECT_EQ(area, (Area{0, 0, width, height}));
            break;
        case Strut::Left:
            ASSERT_TRUE(area);
            EXPECT_GT((*area)[0], 0u);
            EXPECT_EQ(*area, (Area{(*area)[0], 0, width - (*area)[0], height}));
            break;
        case Strut::Bottom:
            ASSERT_TRUE(area);
            EXPECT_LT((*area)[3], height);
            EXPECT_EQ(*area, (Area{0, 0, width, (*area)[3]}));
            break;
    }
}

TEST_P(X11DesktopSmokeTest, ItHasTwoDesktopsToSwitchBetweenAndMovesClients) {
    const xcb_window_t client = startClient();
    ASSERT_NE(client, XCB_WINDOW_NONE);
    EXPECT_GE(session().numberOfDesktops(), 2u);
    ASSERT_EQ(session().currentDesktop(), 0u);
    ASSERT_TRUE(session().waitForDesktopOf(client, 0));

    // Away and back: the client hides with its desktop and shows again.
    ASSERT_TRUE(session().switchToDesktop(1)) << "on desktop " << session().currentDesktop();
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(client); })) << "the client is still shown";
    ASSERT_TRUE(session().switchToDesktop(0)) << "on desktop " << session().currentDesktop();
    EXPECT_TRUE(X11Session::waitFor([&] { return viewable(client); })) << "the client is not shown";

    // The client sent to the other desktop and back.
    ASSERT_TRUE(session().moveToDesktop(client, 1));
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(client); })) << "the client is still shown";
    EXPECT_EQ(session().currentDesktop(), 0u);
    ASSERT_TRUE(session().moveToDesktop(client, 0));
    EXPECT_TRUE(X11Session::waitFor([&] { return viewable(client); })) << "the client is not shown";
}

TEST_P(X11DesktopSmokeTest, TheProgramDocksItsTrayIconAndKeepsRunning) {
    ASSERT_NE(startClient(), XCB_WINDOW_NONE);
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    xcb_window_t icon = XCB_WINDOW_NONE;
    ASSERT_TRUE(
        X11Session::waitFor([&] { return (icon = dockedTrayIcon()) != XCB_WINDOW_NONE; }, kProgramLimit))
        << "no icon of the program in the tray; the program said: " << errors();
    const xcb_window_t tray = session().trayOwner();

    // A desktop switch there and back, with the program watching the Spaces.
    ASSERT_TRUE(session().switchToDesktop(1));
    ASSERT_TRUE(session().switchToDesktop(0));
    EXPECT_EQ(dockedTrayIcon(), icon) << "the icon left the tray";
    EXPECT_EQ(session().trayOwner(), tray);
    EXPECT_EQ(readFile(statusPath()), "") << "the program ended: " << errors();
    EXPECT_FALSE(programWindows().empty());
}

// The program's start shows the user nothing but its tray icon: no window of the program is
// taken on by the window manager (framed, or mapped as a managed window), and the client the
// user used last keeps the focus.
TEST_P(X11DesktopSmokeTest, TheStartMapsNoWindowTheWindowManagerTakesOn) {
    const xcb_window_t client = startClient();
    ASSERT_NE(client, XCB_WINDOW_NONE);
    ASSERT_TRUE(session().waitForActive(client)) << "the window manager did not focus the xterm";

    // Every reparenting of a window that had the root as its parent, and every map of a
    // window that is not override-redirect, reaches the test through the root.
    auto& probe = session().probe();
    std::vector<xcb_window_t> takenOn;
    probe.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    const auto handler = probe.addEventHandler([&](const xcb_generic_event_t& e) {
        xcb_window_t w = XCB_WINDOW_NONE;
        if ((e.response_type & 0x7f) == XCB_REPARENT_NOTIFY)
            w = reinterpret_cast<const xcb_reparent_notify_event_t&>(e).window;
        else if ((e.response_type & 0x7f) == XCB_MAP_NOTIFY &&
                 !reinterpret_cast<const xcb_map_notify_event_t&>(e).override_redirect)
            w = reinterpret_cast<const xcb_map_notify_event_t&>(e).window;
        // The tray icon is taken in by the tray, as it should be.
        if (w != XCB_WINDOW_NONE && isProgramWindow(w) && !session().hasProperty(w, "_XEMBED_INFO"))
            takenOn.push_back(w);
    });
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    EXPECT_TRUE(X11Session::waitFor([&] { return dockedTrayIcon() != XCB_WINDOW_NONE; }, kProgramLimit))
        << "no icon of the program in the tray; the program said: " << errors();
    vantorel::testing::sync(probe);
    probe.dispatchPending();
    probe.removeEventHandler(handler);
    EXPECT_EQ(takenOn, std::vector<xcb_window_t>{}) << "windows of the program the window manager took on";
    EXPECT_EQ(session().activeWindow(), client);
}

VANTOREL_ON_TRAY_DESKTOPS(X11DesktopSmokeTest);

}  // namespace
