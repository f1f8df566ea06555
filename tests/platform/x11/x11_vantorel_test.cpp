// The real program on a real X desktop: started as the user starts it, driven by the pointer.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/x11/program_test.h"

namespace {

using vantorel::testing::readFile;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct ProgramDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

class X11VantorelTest : public vantorel::testing::X11ProgramTest<ProgramDesktop> {};

// The program's whole way on a real desktop: the pointer pushed against a free edge brings
// the overlay over that monitor, drawn by the renderer (the captured screen slid aside by
// the strip, the desktop picture in the strip), with the keyboard focus; leaving the edge
// takes it away and the focus goes back to the client that had it.
TEST_F(X11VantorelTest, PushingAFreeEdgeShowsTheOverlayAndLeavingItHandsTheFocusBack) {
    const pid_t clientPid = adopt(session().xterm("RedTerm", "Red", "red", "80x24+100+100"));
    const xcb_window_t client = session().waitForWindow(clientPid);
    ASSERT_NE(client, XCB_WINDOW_NONE);
    session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
    ASSERT_TRUE(X11Session::waitFor([&] { return activeWindow() == client; }));
    // A point of the client and one of the root right of it.
    const std::vector<std::pair<int, int>> probes{{300, 200}, {650, 250}};
    const auto before = screenPixels(probes);
    EXPECT_EQ(before[0], 0xFF0000u) << "the client lies under the first probe";
    EXPECT_EQ(before[1], 0u) << "the black root lies under the second probe";

    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Out and drawn: the built-in desktop picture (blue to violet, not one flat colour) near
    // the inner side of the 300-pixel strip along the pushed edge, and right of it the captured
    // screen slid aside by the strip: the red client further right than it is, over the black
    // root. (Until the first frame of the capture lands the screen plane is clear and the
    // desktop picture shows everywhere.)
    const std::vector<std::pair<int, int>> drawnProbes{{280, 150}, {280, 900}, probes[1]};
    const auto desktopPicture = [](std::uint32_t p) { return p != 0 && (p & 0xFF) > (p >> 16); };
    std::vector<std::uint32_t> shown;
    const xcb_window_t overlay = pushLeftUntil([&] {
        shown = screenPixels(drawnProbes);
        return desktopPicture(shown[0]) && desktopPicture(shown[1]) && shown[0] != shown[1] &&
               shown[2] == 0xFF0000u;
    });
    ASSERT_NE(overlay, XCB_WINDOW_NONE) << std::hex << "probes " << shown[0] << " " << shown[1] << " "
                                        << shown[2] << "; the program said: " << errors();
    const auto place = placeOf(overlay);
    ASSERT_TRUE(place);
    EXPECT_EQ(std::make_pair(place->width, place->height), std::make_pair(kWidth, kHeight));
    EXPECT_TRUE(X11Session::waitFor([&] { return inputFocus() == overlay; }, kProgramLimit));

    // Away from the edge in one jump: the overlay goes and the client has the focus again.
    session().run({"xdotool", "mousemove", "960", "540"});
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(overlay); }, kProgramLimit));
    EXPECT_TRUE(X11Session::waitFor([&] { return activeWindow() == client && inputFocus() == client; },
                                    kProgramLimit))
        << std::hex << "active " << activeWindow() << " focus " << inputFocus();
    // The client shows again (it redraws what the overlay covered).
    EXPECT_TRUE(X11Session::waitFor([&] { return screenPixels(probes)[0] == 0xFF0000u; }));
}

// A monitor unplugged while the strip is out over it: the overlay goes and the program runs
// on.
TEST_F(X11VantorelTest, AMonitorUnpluggedUnderTheStripTakesTheOverlayAway) {
    // Two monitors side by side; the left one, which has no output of its own, is unplugged.
    struct Monitors {
        X11Session& session;
        ~Monitors() {
            session.run({"xrandr", "--delmonitor", "left"});
            session.run({"xrandr", "--delmonitor", "right"});
        }
    } monitors{session()};
    ASSERT_TRUE(session().run({"xrandr", "--setmonitor", "right", "960/254x1080/286+960+0", "screen"}));
    ASSERT_TRUE(session().run({"xrandr", "--setmonitor", "left", "960/254x1080/286+0+0", "none"}));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Out over the left monitor: the desktop picture near the strip's inner side, and the
    // captured screen (the black root) beyond it.
    const auto desktopPicture = [](std::uint32_t p) { return p != 0 && (p & 0xFF) > (p >> 16); };
    const xcb_window_t overlay = pushLeftUntil([&] {
        const auto shown = screenPixels({{280, 150}, {280, 900}, {600, 250}});
        return desktopPicture(shown[0]) && desktopPicture(shown[1]) && shown[2] == 0u;
    });
    ASSERT_NE(overlay, XCB_WINDOW_NONE) << errors();
    const auto place = placeOf(overlay);
    ASSERT_TRUE(place);
    EXPECT_EQ(std::make_pair(place->width, place->height), std::make_pair(960, kHeight));

    ASSERT_TRUE(session().run({"xrandr", "--delmonitor", "left"}));
    EXPECT_TRUE(X11Session::waitFor([&] { return !viewable(overlay); }, kProgramLimit));
    EXPECT_EQ(readFile(statusPath()), "") << "the program ended: " << errors();
}

// A connection the server closes (the client killed) ends the program with a line that says
// so and a failure status.
TEST_F(X11VantorelTest, ALostConnectionEndsTheProgramClearly) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto windows = programWindows();
        if (!windows.empty()) window = windows.front();
        return window != XCB_WINDOW_NONE;
    })) << errors();
    session().run({"xkill", "-id", std::to_string(window)});
    ASSERT_TRUE(X11Session::waitFor([&] { return !readFile(statusPath()).empty(); }, kProgramLimit));
    EXPECT_EQ(readFile(statusPath()), "1\n");
    EXPECT_NE(errors().find("vantorel: the connection to the X server was lost"), std::string::npos)
        << errors();
}

// A second run on a display where the program runs sees the first, says so in one line and
// ends with status 0; the first runs on.
TEST_F(X11VantorelTest, ASecondRunOnTheSameDisplaySaysSoAndEnds) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(X11Session::waitFor([&] { return !programWindows().empty(); }, kProgramLimit)) << errors();
    const std::string secondErrors = (folder() / "second-errors").string();
    // Today's program would run on: the time limit ends it with status 124.
    const std::string command = "DISPLAY=" + session().display() + " timeout 60 '" + VANTOREL_X11_BINARY +
                                "' >/dev/null 2>'" + secondErrors + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(secondErrors);
    const std::string said = readFile(secondErrors);
    EXPECT_EQ(vantorel::testing::count(said, "\n"), 1u) << said;
    EXPECT_EQ(said.rfind("vantorel: Vantorel already runs on the display \"", 0), 0u) << said;
    EXPECT_NE(said.find("\"" + session().display() + "\" (screen 0)"), std::string::npos) << said;
    EXPECT_EQ(readFile(statusPath()), "") << "the first run ended: " << errors();
}

// Without an X display the program says so in one line and exits with status 2.
TEST_F(X11VantorelTest, WithoutAnXDisplayItSaysSoAndExits) {
    const struct {
        const char* environment;
        const char* line;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY", "vantorel: no X11 display (DISPLAY is not set)\n"},
        {"env -u DISPLAY WAYLAND_DISPLAY=wayland-0",
         "vantorel: this is a Wayland session without an X11 display; Vantorel runs on X11 only\n"},
    };
    for (const auto& c : cases) {
        const std::string command =
            std::string(c.environment) + " '" + VANTOREL_X11_BINARY + "' 2>'" + errorsPath() + "' >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.environment;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.environment;
        EXPECT_EQ(errors(), c.line);
    }
}

}  // namespace
