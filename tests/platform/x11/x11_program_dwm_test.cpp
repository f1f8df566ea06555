// The real program on dwm, which keeps no _NET_CLIENT_LIST_STACKING, has no tray and follows
// no activation request: the clients used in turn show as cards when the strip comes out.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/x11/program_cards.h"

namespace {

using vantorel::testing::Desktop;
using vantorel::testing::Hue;
using vantorel::testing::X11Session;

struct DwmDesktop {
    static X11Session::Options options() {
        return X11Session::Options{.width = 1920, .height = 1080, .desktop = Desktop::Dwm};
    }
};

class X11ProgramDwmTest : public vantorel::testing::CardsTest<vantorel::testing::X11ProgramTest<DwmDesktop>> {
protected:
    // Uses a client, focused with dwm's keys (Alt+j focuses and raises the next one) with the
    // pointer on dwm's bar, where it focuses nothing.
    void useWithKeys(xcb_window_t client, const std::string& cls) {
        use(client, cls, [&] {
            ASSERT_TRUE(session().run({"xdotool", "mousemove", "960", "2"}));
            X11Session::waitFor([&] {
                if (activeWindow() == client) return true;
                const xcb_window_t was = activeWindow();
                session().run({"xdotool", "key", "alt+j"});
                X11Session::waitFor([&] { return activeWindow() != was; });
                return activeWindow() == client;
            });
        });
    }
};

TEST_F(X11ProgramDwmTest, ThePushShowsACardOfEachClientUsed) {
    const xcb_window_t redWindow = xtermWindow("RedTerm", "Red", "red", "80x24+100+100");
    const xcb_window_t greenWindow = xtermWindow("GreenTerm", "Green", "green", "70x20+600+300");
    const xcb_window_t yellowWindow = xtermWindow("YellowTerm", "Yellow", "yellow", "90x30+900+200");
    ASSERT_NE(redWindow, XCB_WINDOW_NONE);
    ASSERT_NE(greenWindow, XCB_WINDOW_NONE);
    ASSERT_NE(yellowWindow, XCB_WINDOW_NONE);

    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(useWithKeys(redWindow, "RedTerm"));
    ASSERT_NO_FATAL_FAILURE(useWithKeys(greenWindow, "GreenTerm"));
    ASSERT_NO_FATAL_FAILURE(useWithKeys(yellowWindow, "YellowTerm"));

    EXPECT_TRUE(pushUntilTheCardsShow({Hue::Red, Hue::Green, Hue::Yellow}))
        << "the strip does not show the three cards; the program said: " << output() << errors();
}

}  // namespace
