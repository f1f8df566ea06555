// The user's whole way with the real program on a real X desktop: three applications used in
// turn, the strip of their live cards at the left edge, a click that brings one forward on its
// own desktop, a drag that drops one, and the tray item's settings popup whose "open at
// login" switch writes and removes the autostart entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/x11/program_cards.h"

namespace {

using platform::x11::XcbPtr;
using vantorel::testing::Blob;
using vantorel::testing::blobOf;
using vantorel::testing::count;
using vantorel::testing::Hue;
using vantorel::testing::kCardPixels;
using vantorel::testing::kStripWidth;
using vantorel::testing::Picture;
using vantorel::testing::readFile;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
struct WholeDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

class X11WholePathTest
    : public vantorel::testing::CardsTest<vantorel::testing::X11ProgramTest<WholeDesktop>> {
protected:
    void SetUp() override {
        X11ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!X11Session::installed("trayer")) GTEST_SKIP() << "not installed: trayer";
    }
    std::filesystem::path autostartEntry() const {
        return folder() / "config" / "autostart" / "vantorel.desktop";
    }
};

TEST_F(X11WholePathTest, TheStripShowsLiveCardsAClickBringsOneForwardOnItsDesktopAndADragDropsOne) {
    const xcb_window_t redWindow = xtermWindow("RedTerm", "Red", "red", "80x24+100+100");
    const xcb_window_t greenWindow = xtermWindow("GreenTerm", "Green", "green", "70x20+600+300");
    const xcb_window_t yellowWindow = xtermWindow("YellowTerm", "Yellow", "yellow", "90x30+900+200");
    ASSERT_NE(redWindow, XCB_WINDOW_NONE);
    ASSERT_NE(greenWindow, XCB_WINDOW_NONE);
    ASSERT_NE(yellowWindow, XCB_WINDOW_NONE);
    // The green client lives on the second desktop.
    session().run({"xdotool", "set_desktop_for_window", std::to_string(greenWindow), "1"});
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto d = session().cardinals(greenWindow, "_NET_WM_DESKTOP");
        return !d.empty() && d[0] == 1;
    }));

    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
    ASSERT_NO_FATAL_FAILURE(use(greenWindow, "GreenTerm"));
    EXPECT_EQ(currentDesktop(), 1u);
    ASSERT_NO_FATAL_FAILURE(use(yellowWindow, "YellowTerm"));
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
    ASSERT_EQ(currentDesktop(), 0u);

    // The push brings out the strip; each card shows its client's own colour, though the
    // overlay now covers the clients on the screen: the program's windows are left out of the
    // captured frames.
    ASSERT_TRUE(pushUntilTheCardsShow({Hue::Red, Hue::Green, Hue::Yellow}))
        << "the strip does not show the three cards; the program said: " << output() << errors();
    EXPECT_TRUE(X11Session::waitFor(
        [&] {
            const Picture desktop = screen(kStripWidth, 0, kWidth - kStripWidth, kHeight);
            return blobOf(desktop, Hue::Red).pixels > 20 * kCardPixels &&
                   blobOf(desktop, Hue::Yellow).pixels > 20 * kCardPixels;
        },
        kProgramLimit))
        << "the overlay's picture of the desktop does not show the clients on it";
    EXPECT_EQ(count(errors(), "will show"), 0u) << errors();

    // A click on the green card: Openbox switches to its desktop and makes it the active window.
    ASSERT_TRUE(pointAtCard(Hue::Green)) << "the green card does not settle under the pointer";
    session().run({"xdotool", "click", "1"});
    EXPECT_TRUE(X11Session::waitFor([&] { return currentDesktop() == 1u && activeWindow() == greenWindow; },
                                    kProgramLimit))
        << "desktop " << currentDesktop() << ", active " << activeWindow()
        << "; the program said: " << output();

    // Away from the edge and back: the strip again; the yellow card, taken near its right end
    // and dragged against the edge, past half the depth the strip may be pushed, leaves it.
    session().run({"xdotool", "mousemove", "960", "540"});
    ASSERT_TRUE(X11Session::waitFor([&] { return overlayWindow() == XCB_WINDOW_NONE; }, kProgramLimit));
    ASSERT_TRUE(pushUntilTheCardsShow({Hue::Red, Hue::Green, Hue::Yellow}))
        << "the second push does not show the three cards on desktop " << currentDesktop()
        << " with the active window " << activeWindow() << "; the program said: " << output() << errors();
    const auto yellowCard = pointAtCard(Hue::Yellow, true);
    ASSERT_TRUE(yellowCard) << "the yellow card does not settle under the pointer";
    // The program reads where the press was when it takes the press in: the drag starts once
    // it has (it names the card it was pressed on), as a hand's starts once the card answers.
    const std::size_t presses = count(output(), "clicked on app!");
    session().run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(
        X11Session::waitFor([&] { return count(output(), "clicked on app!") > presses; }, kProgramLimit))
        << output();
    std::vector<std::string> drag{"xdotool"};
    for (int x = yellowCard->x; x > 0; x -= 10)
        for (const char* word : {"mousemove_relative", "--", "-10", "0", "sleep", "0.02"})
            drag.push_back(word);
    session().run(drag);
    session().run({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(X11Session::waitFor([&] { return output().find("pls delete me") != std::string::npos; },
                                    kProgramLimit))
        << output();
    EXPECT_TRUE(X11Session::waitFor([&] { return blobOf(strip(), Hue::Yellow).pixels < kCardPixels / 4; },
                                    kProgramLimit))
        << "the yellow card is still in the strip";
    EXPECT_GE(blobOf(strip(), Hue::Red).pixels, kCardPixels) << "the red card went too";
}

// A client that states no process id (xcalc sets none) is an application like any other: the
// program takes a picture of its window for its card once it is used.
TEST_F(X11WholePathTest, AClientWithoutAProcessIdGetsACard) {
    const pid_t calc = adopt(session().spawn({"xcalc", "-geometry", "+400+200"}));
    const xcb_window_t redWindow = xtermWindow("RedTerm", "Red", "red", "80x24+100+100");
    ASSERT_NE(redWindow, XCB_WINDOW_NONE);
    const xcb_window_t calcWindow = session().waitForWindowOfClass("XCalc");
    ASSERT_NE(calcWindow, XCB_WINDOW_NONE) << "xcalc " << calc << " shows no window";
    ASSERT_FALSE(session().hasProperty(calcWindow, "_NET_WM_PID"));

    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
    ASSERT_NO_FATAL_FAILURE(use(calcWindow, "XCalc"));
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
}

// The blue "on" colour of the popup's switches.
bool switchedOn(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 200 && r < 60 && g > 80 && g < 160;
}

TEST_F(X11WholePathTest, TheTrayItemOpensTheSettingsWhoseOpenAtLoginSwitchWritesAndRemovesTheEntry) {
    start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
           "--SetDockType", "true"});
    const xcb_atom_t tray = session().probe().atom("_NET_SYSTEM_TRAY_S0");
    ASSERT_TRUE(X11Session::waitFor([&] {
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(xcb(), xcb_get_selection_owner(xcb(), tray), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    })) << "trayer did not start";
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());

    // The icon is docked: the tray took it in and shows it.
    xcb_window_t icon = XCB_WINDOW_NONE;
    ASSERT_TRUE(X11Session::waitFor(
        [&] {
            for (const xcb_window_t w : programWindows(true)) {
                const auto s = stateOf(w);
                if (parentOf(w) != root() && s && s->viewable && !s->overrideRedirect) icon = w;
            }
            return icon != XCB_WINDOW_NONE;
        },
        kProgramLimit))
        << "no docked tray icon; the program said: " << errors();
    const auto iconPlace = placeOf(icon);
    ASSERT_TRUE(iconPlace);

    // A press on it maps the settings popup; "open at login" is on by default, and the
    // program is registered.
    session().run({"xdotool", "mousemove", std::to_string(iconPlace->x + iconPlace->width / 2),
                   std::to_string(iconPlace->y + iconPlace->height / 2), "click", "1"});
    xcb_window_t popup = XCB_WINDOW_NONE;
    ASSERT_TRUE(X11Session::waitFor(
        [&] {
            for (const xcb_window_t w : programWindows(true)) {
                const auto s = stateOf(w);
                const auto place = placeOf(w);
                if (s && s->viewable && place && place->width > 100 && place->height > 300) popup = w;
            }
            return popup != XCB_WINDOW_NONE;
        },
        kProgramLimit))
        << "no popup; the program said: " << output() << errors();
    EXPECT_NE(output().find("Ordering a burrito!"), std::string::npos) << output();
    ASSERT_TRUE(
        X11Session::waitFor([&] { return std::filesystem::exists(autostartEntry()); }, kProgramLimit));
    EXPECT_NE(readFile(autostartEntry()).find("Exec="), std::string::npos) << readFile(autostartEntry());

    // "Open at login" is the lowest switch that is on (the Help button and the about block
    // lie below it).
    const auto popupPlace = placeOf(popup);
    ASSERT_TRUE(popupPlace);
    std::optional<std::pair<int, int>> openAtLogin;
    ASSERT_TRUE(X11Session::waitFor(
        [&] {
            const Picture picture =
                screen(popupPlace->x, popupPlace->y, popupPlace->width, popupPlace->height);
            int lowest = -1;
            long long sx = 0;
            int n = 0;
            for (int py = picture.y + picture.height - 1; py >= picture.y && (lowest < 0 || py > lowest - 12);
                 --py)
                for (int px = picture.x; px < picture.x + picture.width; ++px)
                    if (switchedOn(picture.at(px, py))) {
                        if (lowest < 0) lowest = py;
                        sx += px;
                        ++n;
                    }
            if (n < 20) return false;
            openAtLogin = std::make_pair(int(sx / n), lowest - 6);
            return true;
        },
        kProgramLimit))
        << "no switch that is on in the popup";
    const auto click = [&] {
        session().run({"xdotool", "mousemove", std::to_string(openAtLogin->first),
                       std::to_string(openAtLogin->second), "click", "1"});
    };
    click();
    EXPECT_TRUE(
        X11Session::waitFor([&] { return !std::filesystem::exists(autostartEntry()); }, kProgramLimit))
        << "the entry is still there";
    click();
    EXPECT_TRUE(X11Session::waitFor([&] { return std::filesystem::exists(autostartEntry()); }, kProgramLimit))
        << "the entry was not written again";
}

}  // namespace
