// The program's windows as each window manager treats them: a card click gives the clicked
// client the focus, on its own desktop and on another; the client used last keeps the focus
// across desktop switches; at rest nothing of the program but its tray icon is there for the
// window manager; the settings popup stands undecorated above everything and closes on
// Escape, on a click outside it and on a second click of its icon; the welcome panel closes
// on a click elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/x11/program_cards.h"

namespace {

using vantorel::testing::count;
using vantorel::testing::Edge;
using vantorel::testing::Hue;
using vantorel::testing::X11Session;

class X11DesktopWindowsTest
    : public vantorel::testing::CardsTest<vantorel::testing::DesktopProgramTest<X11DesktopWindowsTest>> {
protected:
    void SetUp() override {
        CardsTest::SetUp();
        // The right edge is free on every desktop (tint2 stands along the left one).
        edge_ = Edge::Right;
    }

    // A one-colour client at its place, managed, on desktop `desktop`.
    xcb_window_t client(const std::string& cls, const std::string& colour, const std::string& geometry,
                        std::uint32_t desktop = 0) {
        const xcb_window_t w = session().waitForWindow(adopt(session().xterm(cls, cls, colour, geometry)));
        EXPECT_NE(w, XCB_WINDOW_NONE) << cls;
        if (w != XCB_WINDOW_NONE && desktop != 0) {
            EXPECT_TRUE(session().moveToDesktop(w, desktop)) << cls;
        }
        return w;
    }
    bool focused(xcb_window_t w) { return activeWindow() == w && inputFocus() == w; }
    std::string focusSays() {
        return "active " + std::to_string(activeWindow()) + ", focus " + std::to_string(inputFocus()) +
               ", desktop " + std::to_string(currentDesktop());
    }
    // The program's windows the window manager lists as its clients.
    std::vector<xcb_window_t> managedProgramWindows() {
        std::vector<xcb_window_t> out;
        for (const std::uint32_t w : session().rootCardinals("_NET_CLIENT_LIST"))
            if (isProgramWindow(w)) out.push_back(w);
        return out;
    }
    // The program's shown windows that are not docked in the tray.
    std::vector<xcb_window_t> shownProgramWindows() {
        std::vector<xcb_window_t> out;
        for (const xcb_window_t w : programWindows(true))
            if (viewable(w) && !session().hasProperty(w, "_XEMBED_INFO")) out.push_back(w);
        return out;
    }
    // The front-most shown child of the root.
    xcb_window_t topWindow() {
        const auto children = childrenOf(root());
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (viewable(*it)) return *it;
        return XCB_WINDOW_NONE;
    }
    // A shown window of the program larger than a card: the popup or a panel.
    xcb_window_t shownPanel(int minWidth, int minHeight) {
        for (const xcb_window_t w : programWindows(true)) {
            const auto place = placeOf(w);
            if (viewable(w) && w != overlayWindow() && place && place->width >= minWidth &&
                place->height >= minHeight && place->width < screenWidth())
                return w;
        }
        return XCB_WINDOW_NONE;
    }
    void clickAt(int x, int y) {
        session().run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
};

// A card click brings the clicked client forward with the focus: one on the same desktop, then
// one on another desktop, which the window manager switches to.
TEST_P(X11DesktopWindowsTest, ACardClickFocusesTheClickedClientOnItsDesktopAndOnAnother) {
    const xcb_window_t red = client("RedTerm", "red", "80x24+100+100");
    const xcb_window_t yellow = client("YellowTerm", "yellow", "90x30+900+200");
    const xcb_window_t green = client("GreenTerm", "green", "70x20+600+300", 1);
    ASSERT_NE(red, XCB_WINDOW_NONE);
    ASSERT_NE(yellow, XCB_WINDOW_NONE);
    ASSERT_NE(green, XCB_WINDOW_NONE);
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(use(green, "GreenTerm"));
    ASSERT_NO_FATAL_FAILURE(use(yellow, "YellowTerm"));
    ASSERT_NO_FATAL_FAILURE(use(red, "RedTerm"));
    ASSERT_EQ(currentDesktop(), 0u);

    const struct {
        const char* name;
        Hue hue;
        xcb_window_t window;
        std::uint32_t desktop;
    } cases[] = {
        {"the yellow card, on the same desktop", Hue::Yellow, yellow, 0},
        {"the green card, on the second desktop", Hue::Green, green, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pushUntilTheCardsShow({Hue::Red, Hue::Yellow, Hue::Green}))
            << c.name << ": the strip does not show the three cards; " << focusSays()
            << "; the program said: " << output() << errors();
        ASSERT_TRUE(pointAtCard(c.hue)) << c.name << ": the card does not settle under the pointer";
        session().run({"xdotool", "click", "1"});
        EXPECT_TRUE(X11Session::waitFor([&] { return currentDesktop() == c.desktop && focused(c.window); },
                                        kProgramLimit))
            << c.name << ": " << focusSays() << ", wanted " << c.window << "; the program said: " << output();
        session().run({"xdotool", "mousemove", "960", "540"});
        ASSERT_TRUE(X11Session::waitFor([&] { return overlayWindow() == XCB_WINDOW_NONE; }, kProgramLimit));
    }
}

// Switching desktops back and forth leaves each desktop's client used last with the focus:
// nothing of the program takes it, and the window manager lists no window of the program.
TEST_P(X11DesktopWindowsTest, TheClientUsedLastKeepsTheFocusAcrossDesktopSwitches) {
    const xcb_window_t red = client("RedTerm", "red", "80x24+100+100");
    const xcb_window_t green = client("GreenTerm", "green", "70x20+600+300", 1);
    ASSERT_NE(red, XCB_WINDOW_NONE);
    ASSERT_NE(green, XCB_WINDOW_NONE);
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(use(green, "GreenTerm"));
    ASSERT_NO_FATAL_FAILURE(use(red, "RedTerm"));
    EXPECT_EQ(managedProgramWindows(), std::vector<xcb_window_t>{}) << "managed windows of the program";

    for (const auto& [desktop, window] : {std::pair{1u, green}, std::pair{0u, red}, std::pair{1u, green}}) {
        const std::size_t switches = count(output(), "space did change");
        ASSERT_TRUE(session().switchToDesktop(desktop));
        ASSERT_TRUE(X11Session::waitFor([&] { return count(output(), "space did change") > switches; },
                                        kProgramLimit))
            << "the program did not see the switch to " << desktop;
        EXPECT_TRUE(X11Session::waitFor([&] { return focused(window); }))
            << "desktop " << desktop << ": " << focusSays() << ", wanted " << window;
    }
    EXPECT_EQ(managedProgramWindows(), std::vector<xcb_window_t>{}) << "managed windows of the program";
    EXPECT_EQ(shownProgramWindows(), std::vector<xcb_window_t>{}) << "shown windows of the program at rest";
    EXPECT_NE(dockedTrayIcon(), XCB_WINDOW_NONE);
}

// The popup: a click on the tray icon shows it undecorated (no window manager's frame holds it)
// above every other window, with the focus; each of these closes it and gives the focus back.
TEST_P(X11DesktopWindowsTest, ThePopupStandsUndecoratedOnTopAndClosesOnEscapeAClickOutsideAndASecondClick) {
    const xcb_window_t red = client("RedTerm", "red", "80x24+100+100");
    ASSERT_NE(red, XCB_WINDOW_NONE);
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    xcb_window_t icon = XCB_WINDOW_NONE;
    ASSERT_TRUE(
        X11Session::waitFor([&] { return (icon = dockedTrayIcon()) != XCB_WINDOW_NONE; }, kProgramLimit))
        << errors();
    const auto iconPlace = placeOf(icon);
    ASSERT_TRUE(iconPlace);

    enum class Closer { Escape, OutsideClick, SecondClick };
    for (const Closer closer : {Closer::Escape, Closer::OutsideClick, Closer::SecondClick}) {
        const char* name = closer == Closer::Escape         ? "Escape"
                           : closer == Closer::OutsideClick ? "a click outside"
                                                            : "a second click";
        session().run({"xdotool", "windowactivate", "--sync", std::to_string(red)});
        ASSERT_TRUE(X11Session::waitFor([&] { return focused(red); })) << name << ": " << focusSays();
        clickAt(iconPlace->x + iconPlace->width / 2, iconPlace->y + iconPlace->height / 2);
        xcb_window_t popup = XCB_WINDOW_NONE;
        ASSERT_TRUE(X11Session::waitFor([&] { return (popup = shownPanel(100, 300)) != XCB_WINDOW_NONE; },
                                        kProgramLimit))
            << name << ": no popup; the program said: " << output() << errors();
        EXPECT_EQ(parentOf(popup), root()) << name << ": the popup is framed by the window manager";
        EXPECT_TRUE(X11Session::waitFor([&] { return topWindow() == popup && inputFocus() == popup; }))
            << name << ": the popup is not on top with the focus: top " << topWindow() << ", " << focusSays();
        const auto place = placeOf(popup);
        ASSERT_TRUE(place);
        const auto inPopup = [&](int x, int y) {
            return x >= place->x && y >= place->y && x < place->x + place->width &&
                   y < place->y + place->height;
        };
        switch (closer) {
            case Closer::Escape:
                session().run({"xdotool", "key", "Escape"});
                break;
            case Closer::OutsideClick: {
                // On the client's side of the screen away from the popup and the panels.
                const int x = place->x > 960 ? 500 : 1400;
                ASSERT_FALSE(inPopup(x, 540));
                clickAt(x, 540);
                break;
            }
            case Closer::SecondClick: {
                // The point of the icon nearest its middle that the popup leaves free: a corner
                // may lie at the screen's edge (a tray along it), where arriving is a push.
                std::optional<std::pair<int, int>> free;
                const int cx = iconPlace->x + iconPlace->width / 2, cy = iconPlace->y + iconPlace->height / 2;
                const auto away = [&](int x, int y) { return std::abs(x - cx) + std::abs(y - cy); };
                for (int y = iconPlace->y; y < iconPlace->y + iconPlace->height; ++y)
                    for (int x = iconPlace->x; x < iconPlace->x + iconPlace->width; ++x)
                        if (!inPopup(x, y) && (!free || away(x, y) < away(free->first, free->second)))
                            free = std::pair{x, y};
                ASSERT_TRUE(free) << "the popup covers its tray icon";
                clickAt(free->first, free->second);
                break;
            }
        }
        EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(popup); }, kProgramLimit))
            << name << " did not close the popup";
        EXPECT_TRUE(X11Session::waitFor([&] { return focused(red); })) << name << ": " << focusSays();
    }
}

// The welcome panel of a first start closes on a click elsewhere (here the bare desktop, of
// which no window manager tells), and the client gets the focus back.
TEST_P(X11DesktopWindowsTest, TheWelcomePanelClosesOnAClickElsewhere) {
    const xcb_window_t red =
        session().waitForWindow(adopt(session().xterm("RedTerm", "Red", "red", "30x8+1500+700")));
    ASSERT_NE(red, XCB_WINDOW_NONE);
    // A user who was never welcomed.
    std::ofstream(folder() / "config" / "vantorel" / "defaults") << "vantorel-defaults 1\n";
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    xcb_window_t panel = XCB_WINDOW_NONE;
    ASSERT_TRUE(
        X11Session::waitFor([&] { return (panel = shownPanel(600, 300)) != XCB_WINDOW_NONE; }, kProgramLimit))
        << "no welcome panel; the program said: " << output() << errors();
    EXPECT_EQ(parentOf(panel), root()) << "the panel is framed by the window manager";
    const auto place = placeOf(panel);
    ASSERT_TRUE(place);
    // Above the panel: the bare desktop (on i3, where the client tiles the screen, the client).
    const int x = place->x + place->width / 2;
    const int y = std::max(place->y / 2, 40);
    clickAt(x, y);
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(panel); }, kProgramLimit))
        << "the welcome panel is still shown";
    EXPECT_TRUE(X11Session::waitFor([&] { return focused(red); })) << focusSays();
}

VANTOREL_ON_TRAY_DESKTOPS(X11DesktopWindowsTest);

}  // namespace
