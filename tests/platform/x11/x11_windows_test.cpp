/*
 * Tests the on-screen window list of the X11 desktop services against a live X session. Each
 * fixture test opens its own X11Connection to the session's display and starts xterm clients or
 * builds TestWindows. It then drives the window manager with xdotool or xprop and reads the list
 * as dictionaries keyed by the window fields. The helpers record every started process and made
 * window, so TearDown can end, destroy and wait for them. Table tests check the static isOnScreen
 * and layerOf rules without a server, and two tests without the fixture cover a session with no
 * window manager and a lost connection.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/x11/desktop/x11_desktop_services.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Dictionary;
using platform::List;
using platform::x11::ClientInfo;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using platform::x11::X11WindowServer;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// A missing key or a value that is not an integer gives -12345, and no window number equals it
// because an xcb_window_t is unsigned, so a lookup by number misses rather than matching a wrong
// entry.
std::int64_t integer(const Dictionary& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() ? -12345 : it->second.toInteger().value_or(-12345);
}
std::string text(const Dictionary& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() || !it->second.text() ? "<none>" : *it->second.text();
}

class X11WindowsTest : public vantorel::testing::X11Suite<X11WindowsTest> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        // A skipped or failed suite setup leaves no session, so connection and services stay null
        // and TearDown returns early on session_.
        if (IsSkipped() || HasFatalFailure()) return;
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection);
    }
    void TearDown() override {
        // The services were built from *connection, so they go first, before the connection they
        // use.
        services.reset();
        connection.reset();
        if (!session_) return;
        // All processes are ended and all windows destroyed before any wait, and each window must
        // leave the list before the next test starts. Some tests switch to desktop 1, so the
        // desktop is set back to 0 last.
        for (const auto pid : pids) session().end(pid);
        for (const auto w : made) xcb_destroy_window(session().probe().xcb(), w);
        for (const auto w : made) session().waitForListed(w, false);
        session().run({"xdotool", "set_desktop", "0"});
    }
    List list() {
        // Reads the events already sent by the server, so the list reflects every change the
        // server has reported so far.
        connection->dispatchPending();
        const auto l = services->windowServer().onScreenWindowList();
        // A failed list counts as a failure, but an empty list is returned so the test can go on.
        EXPECT_TRUE(l);
        return l.value_or(List{});
    }
    // The window numbers in list order, which is front to back as
    // FrontToBackWithDocksAboveNormalWindows checks.
    std::vector<std::int64_t> numbers() {
        std::vector<std::int64_t> out;
        for (const auto& v : list()) out.push_back(integer(*v.dictionary(), "kCGWindowNumber"));
        return out;
    }
    // The pointer points into l, so callers keep l in a local for as long as they read the entry.
    const Dictionary* entry(const List& l, xcb_window_t w) {
        for (const auto& v : l) {
            if (integer(*v.dictionary(), "kCGWindowNumber") == w) return v.dictionary();
        }
        return nullptr;
    }
    xcb_window_t xterm(const std::string& cls, const std::string& title, const std::string& colour,
                       const std::string& geometry) {
        // The pid is kept so TearDown ends the client, and callers check the returned window
        // against XCB_WINDOW_NONE.
        const pid_t pid = session().xterm(cls, title, colour, geometry);
        pids.push_back(pid);
        return session().waitForWindow(pid);
    }
    xcb_window_t window(TestWindow spec) {
        const xcb_window_t w = spec.make(session().probe());
        made.push_back(w);
        // The window manager does not manage override-redirect windows, so waiting for one to be
        // listed would only time out.
        if (!spec.overrideRedirect) {
            EXPECT_TRUE(session().waitForListed(w));
        }
        return w;
    }
    bool activate(xcb_window_t w) {
        // With --sync the command returns once the window is active, and has_value tells whether
        // the command ran successfully.
        return session().run({"xdotool", "windowactivate", "--sync", std::to_string(w)}).has_value();
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;
    std::vector<pid_t> pids;
    std::vector<xcb_window_t> made;
};

TEST_F(X11WindowsTest, EntriesOfARealClient) {
    const xcb_window_t red = xterm("RedTerm", "Red", "red", "40x10+100+100");
    ASSERT_NE(red, XCB_WINDOW_NONE);
    // _NET_FRAME_EXTENTS holds left, right, top and bottom, in that order.
    const auto extents = session().cardinals(red, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    xcb_connection_t* c = session().probe().xcb();
    // The geometry of the client window alone, without the decorations the window manager adds.
    platform::x11::XcbPtr<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, red), nullptr));
    ASSERT_TRUE(g);

    const List l = list();
    const Dictionary* e = entry(l, red);
    ASSERT_TRUE(e);
    // This is the only xterm started, so its pid is pids[0].
    EXPECT_EQ(integer(*e, "kCGWindowOwnerPID"), pids[0]);
    EXPECT_EQ(text(*e, "kCGWindowOwnerName"), "RedTerm");
    EXPECT_EQ(text(*e, "kCGWindowName"), "Red");
    EXPECT_EQ(integer(*e, "kCGWindowIsOnscreen"), 1);
    EXPECT_EQ(integer(*e, "kCGWindowLayer"), 0);
    const Dictionary& b = *e->at("kCGWindowBounds").dictionary();
    // The frame stands where the client asked to be; the bounds hold the decorations too.
    EXPECT_EQ(integer(b, "X"), 100);
    EXPECT_EQ(integer(b, "Y"), 100);
    // For example, a client 244 wide with extents of 1 on the left and 1 on the right gives bounds
    // 246 wide.
    EXPECT_EQ(integer(b, "Width"), g->width + extents[0] + extents[1]);
    EXPECT_EQ(integer(b, "Height"), g->height + extents[2] + extents[3]);
}

TEST_F(X11WindowsTest, FrontToBackWithDocksAboveNormalWindows) {
    const xcb_window_t red = xterm("RedTerm", "Red", "red", "40x10+100+100");
    const xcb_window_t green = xterm("GreenTerm", "Green", "green", "40x10+200+150");
    const xcb_window_t blue = xterm("BlueTerm", "Blue", "blue", "40x10+300+200");
    const xcb_window_t dock =
        window(TestWindow{.x = 0, .y = 1040, .width = 3360, .height = 40, .types = {"DOCK"}});
    const xcb_window_t above = window(TestWindow{.states = {"ABOVE"}});
    // Activating green, then red, then blue leaves blue in front, then red, then green. The dock
    // and the ABOVE window stay ahead of all three whatever has the focus.
    ASSERT_TRUE(activate(green));
    ASSERT_TRUE(activate(red));
    ASSERT_TRUE(activate(blue));
    std::vector<std::int64_t> order = numbers();
    // Drops every window the session shows besides these five, so only their order among
    // themselves is checked.
    std::erase_if(order, [&](std::int64_t n) {
        return n != red && n != green && n != blue && n != dock && n != above;
    });
    EXPECT_EQ(order, (std::vector<std::int64_t>{dock, above, blue, red, green}));
    const List l = list();
    EXPECT_EQ(integer(*entry(l, dock), "kCGWindowLayer"), X11WindowServer::kDockLayer);
    // An ABOVE state gives layer 3, the same rule LayersOfTheKindsOfWindows checks.
    EXPECT_EQ(integer(*entry(l, above), "kCGWindowLayer"), 3);
}

// Only what the user can see is on screen: windows of another desktop, minimised windows
// and desktop windows are left out; a sticky window shows on every desktop.
TEST_F(X11WindowsTest, OnScreenAreTheShownWindowsOfTheCurrentDesktop) {
    const xcb_window_t here = window(TestWindow{.netName = "here"});
    const xcb_window_t there = window(TestWindow{.netName = "there"});
    const xcb_window_t hidden = window(TestWindow{.netName = "hidden"});
    const xcb_window_t sticky = window(TestWindow{.netName = "sticky", .desktop = ClientInfo::kAllDesktops});
    const xcb_window_t desktop = window(TestWindow{.netName = "desk", .types = {"DESKTOP"}});
    ASSERT_TRUE(session().run({"xdotool", "set_desktop_for_window", std::to_string(there), "1"}));
    ASSERT_TRUE(session().run({"xdotool", "windowminimize", "--sync", std::to_string(hidden)}));
    // Sorted, so the comparison ignores stacking order and checks only which windows are listed.
    auto shown = [&] {
        std::vector<xcb_window_t> out;
        for (const auto n : numbers())
            if (n == here || n == there || n == hidden || n == sticky || n == desktop)
                out.push_back(static_cast<xcb_window_t>(n));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sorted = [](std::vector<xcb_window_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // xdotool's changes reach the list a little later, so waitFor polls until it matches. The
    // streamed count shows how many were listed on failure.
    ASSERT_TRUE(X11Session::waitFor([&] { return shown() == sorted({here, sticky}); })) << shown().size();
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "1"}));
    // On desktop 1, "there" appears, "here" leaves, and the sticky window stays.
    EXPECT_TRUE(X11Session::waitFor([&] { return shown() == sorted({there, sticky}); })) << shown().size();
}

// A window whose desktop does not exist is shown by the window manager where the user is:
// it is on screen on the current desktop, whichever that is.
TEST_F(X11WindowsTest, AWindowOnADesktopThatDoesNotExistIsOnScreen) {
    const xcb_window_t lost = xterm("LostTerm", "Lost", "grey", "40x10+100+100");
    // The 32c format writes one 32-bit CARDINAL, 999, far past every desktop of the session.
    ASSERT_TRUE(session().run({"xprop", "-id", std::to_string(lost), "-f", "_NET_WM_DESKTOP", "32c", "-set",
                               "_NET_WM_DESKTOP", "999"}));
    // Confirms the property still holds 999, so the window manager has not moved the window back
    // before the list is read.
    ASSERT_EQ(session().cardinals(lost, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{999});
    ASSERT_TRUE(activate(lost));
    const auto listed = [&] {
        const auto n = numbers();
        return std::find(n.begin(), n.end(), lost) != n.end();
    };
    EXPECT_TRUE(listed());
}

// Each row gives the client's desktop, the current desktop and the number of desktops. With 4
// desktops they are numbered 0 to 3, so a window on 4 or on 999 is taken as shown on the current
// desktop. When the number of desktops is unknown, 999 is not on screen, and a window with no
// desktop at all is.
TEST(X11WindowsLayerTest, WhichDesktopsAWindowIsOnScreenOn) {
    const ClientInfo shown{.exists = true, .viewable = true};
    const auto on = [&](std::optional<std::uint32_t> desktop, bool sticky = false) {
        ClientInfo c = shown;
        c.desktop = desktop;
        c.sticky = sticky;
        return c;
    };
    const struct {
        ClientInfo client;
        std::uint32_t current;
        std::optional<std::uint32_t> desktops;
        bool onScreen;
    } cases[] = {
        {on(1), 1, 4, true},
        {on(1), 0, 4, false},
        {on(3), 0, 4, false},
        {on(4), 0, 4, true},    // beyond the last desktop
        {on(999), 2, 4, true},  // the same
        {on(999), 2, std::nullopt, false},
        {on(ClientInfo::kAllDesktops), 2, 4, true},
        {on(1, true), 0, 4, true},
        {on(std::nullopt), 3, 4, true},
    };
    // The streamed message shows 12345 when the row's desktop is nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(X11WindowServer::isOnScreen(c.client, c.current, c.desktops), c.onScreen)
            << c.client.desktop.value_or(12345) << " on " << c.current;
}

// The program's own windows give their level; an override-redirect window of the program
// is listed once whoever made it names it.
TEST_F(X11WindowsTest, TheProgramsOwnWindowsAreListedAtTheirLevels) {
    // This test process's pid marks the window as the program's own, and its level of 8 becomes
    // its layer.
    const xcb_window_t panel =
        window(TestWindow{.pid = static_cast<std::uint32_t>(::getpid()), .netName = "vantorel", .level = 8});
    const xcb_window_t overlay = window(TestWindow{.x = 0,
                                                   .y = 0,
                                                   .width = 3360,
                                                   .height = 1080,
                                                   .netName = "overlay",
                                                   .level = 25,
                                                   .overrideRedirect = true});
    // The callback names the override-redirect windows the program made. Only the windows it names
    // are added to the list, since the window manager never reports them.
    services->windowServer().setUnmanagedWindows([&] { return std::vector<xcb_window_t>{overlay}; });
    // The panel reaches the list only after the window manager maps it, so the test polls for it
    // first.
    ASSERT_TRUE(X11Session::waitFor([&] { return entry(list(), panel) != nullptr; }));
    const List l = list();
    ASSERT_TRUE(entry(l, overlay));
    EXPECT_EQ(integer(*entry(l, overlay), "kCGWindowLayer"), 25);
    EXPECT_EQ(integer(*entry(l, panel), "kCGWindowLayer"), 8);
    EXPECT_EQ(integer(*entry(l, panel), "kCGWindowOwnerPID"), ::getpid());
    // The overlay, at level 25, heads the list ahead of the panel at level 8.
    EXPECT_EQ(integer(*l.front().dictionary(), "kCGWindowNumber"), overlay);
}

// A list asked for while nothing changed sends no request; each change of what the list shows
// reaches the next list once the server has told of it.
TEST_F(X11WindowsTest, AListWithNothingChangedSendsNothingAndEachChangeReachesTheNext) {
    const xcb_window_t red = xterm("RedTerm", "Red", "red", "40x10+100+100");
    const xcb_window_t green = xterm("GreenTerm", "Green", "green", "40x10+400+300");
    ASSERT_NE(red, XCB_WINDOW_NONE);
    ASSERT_NE(green, XCB_WINDOW_NONE);
    ASSERT_TRUE(activate(green));
    // The requests the connection sends while the list is made: those between two of the
    // test's own on the same connection.
    const auto requestsOfAList = [&] {
        xcb_connection_t* c = connection->xcb();
        // A cookie's sequence is the number of its request, so after minus before minus 1 counts
        // the requests list() sent. For example, 100 and 103 give 2. Both replies are discarded so
        // they do not pile up on the connection.
        const unsigned before = xcb_get_input_focus(c).sequence;
        (void)list();
        const unsigned after = xcb_get_input_focus(c).sequence;
        xcb_discard_reply(c, before);
        xcb_discard_reply(c, after);
        return after - before - 1;
    };
    // The first lists after a change may still send requests, so this waits until a list sends
    // none at all.
    const auto quiet = [&] { return X11Session::waitFor([&] { return requestsOfAList() == 0; }); };
    ASSERT_TRUE(quiet()) << "every list sends requests";

    const auto bounds = [&](xcb_window_t w) {
        const List l = list();
        const Dictionary* e = entry(l, w);
        if (!e) return std::vector<std::int64_t>{};
        const Dictionary& b = *e->at("kCGWindowBounds").dictionary();
        return std::vector<std::int64_t>{integer(b, "X"), integer(b, "Y"), integer(b, "Width"),
                                         integer(b, "Height")};
    };
    const auto name = [&](xcb_window_t w) {
        const List l = list();
        const Dictionary* e = entry(l, w);
        return e ? text(*e, "kCGWindowName") : "<not listed>";
    };
    const auto front = [&] {
        for (const std::int64_t n : numbers())
            if (n == red || n == green) return xcb_window_t(n);
        return xcb_window_t{XCB_WINDOW_NONE};
    };
    // Red's bounds before the move, kept so the move can be checked not to change the width.
    const std::vector<std::int64_t> redWasAt = bounds(red);
    xcb_window_t blue = XCB_WINDOW_NONE;
    const struct {
        const char* change;
        std::function<void()> make;
        std::function<bool()> seen;
    } cases[] = {
        {"a client moves",
         [&] {
             session().run({"xdotool", "windowmove", std::to_string(red), "150", "180"});
         },
         [&] {
             const auto b = bounds(red);
             // An empty vector means red is not listed, and the size check rejects that before any
             // index is read.
             return b.size() == 4 && b[0] == 150 && b[1] == 180 && b[2] == redWasAt[2];
         }},
        {"a client is renamed",
         [&] {
             session().run({"xdotool", "set_window", "--name", "Crimson", std::to_string(red)});
         },
         [&] { return name(red) == "Crimson"; }},
        {"another client is raised", [&] { activate(red); }, [&] { return front() == red; }},
        {"a client goes to another desktop",
         [&] {
             session().run({"xdotool", "set_desktop_for_window", std::to_string(green), "1"});
         },
         [&] { return name(green) == "<not listed>"; }},
        {"a client comes", [&] { blue = xterm("BlueTerm", "Blue", "blue", "40x10+700+100"); },
         [&] { return blue != XCB_WINDOW_NONE && name(blue) == "Blue"; }},
        {"a client ends",
         [&] {
             // Blue's xterm was started last, so it is pids.back(). Popping it keeps TearDown from
             // ending it a second time.
             session().end(pids.back());
             pids.pop_back();
         },
         [&] { return name(blue) == "<not listed>"; }},
    };
    // The cases run in order and build on each other: the last one ends the client that "a client
    // comes" started.
    for (const auto& c : cases) {
        c.make();
        EXPECT_TRUE(X11Session::waitFor(c.seen)) << c.change;
        EXPECT_TRUE(quiet()) << c.change << ": the lists after it keep sending requests";
    }
}

TEST_F(X11WindowsTest, TheMainDisplayIsThePrimaryMonitor) {
    EXPECT_EQ(services->windowServer().mainDisplayID(), 1u);
}

TEST(X11WindowsNoManagerTest, WithoutAWindowManagerThereIsNoList) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    // With no window manager running, the list is an empty optional rather than an empty list.
    X11Session bare(X11Session::Options{.width = 800, .height = 600, .windowManager = false});
    X11Connection c(bare.display().c_str());
    X11DesktopServices services(c);
    EXPECT_FALSE(services.windowServer().onScreenWindowList());
}

TEST(X11WindowsNoManagerTest, ABrokenConnectionGivesNoList) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    X11Session own(X11Session::Options{.width = 800, .height = 600});
    X11Connection c(own.display().c_str());
    std::vector<std::string> reports;
    c.setLostHandler([&](const std::string& why) { reports.push_back(why); });
    X11DesktopServices services(c);
    // The list works before the shutdown, so the failures below come from the lost connection.
    ASSERT_TRUE(services.windowServer().onScreenWindowList());
    own.shutDown();
    // The loop reads the connection's end as soon as its socket shows it.
    c.dispatchPending();
    EXPECT_FALSE(services.windowServer().onScreenWindowList());
    // A second list after the loss fails as well, and the lost handler still reports only once.
    EXPECT_FALSE(services.windowServer().onScreenWindowList());
    EXPECT_EQ(reports.size(), 1u);
}

TEST(X11WindowsLayerTest, LayersOfTheKindsOfWindows) {
    const struct {
        ClientInfo client;
        int layer;
    } cases[] = {
        {ClientInfo{}, 0},
        {ClientInfo{.above = true}, 3},
        {ClientInfo{.type = ClientInfo::Type::Dock}, X11WindowServer::kDockLayer},
        {ClientInfo{.type = ClientInfo::Type::Notification}, X11WindowServer::kNotificationLayer},
        {ClientInfo{.above = true, .level = 25}, 25},
    };
    // A level set on the client takes the place of the layer 3 that ABOVE would give.
    for (const auto& c : cases) EXPECT_EQ(X11WindowServer::layerOf(c.client), c.layer);
}

}  // namespace
