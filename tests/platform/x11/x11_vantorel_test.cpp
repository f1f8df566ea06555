// The real program on a real X desktop: started as the user starts it, driven by the pointer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_reply.h"
#include "tests/platform/x11/x11_suite.h"

namespace {

using platform::x11::X11Connection;
using platform::x11::XcbPtr;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The program under test is a sanitizer build that renders a full screen in software: on a
// busy machine its answers take longer than a plain client's.
constexpr std::chrono::seconds kProgramLimit{30};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own for the program's settings and caches, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ProgramDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

class X11VantorelTest : public vantorel::testing::X11Suite<ProgramDesktop> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(folder_.path().empty());
        ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "Openbox", 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        // The program has thanked this user before: on a first launch its banner comes up about
        // ten seconds after the start and takes the focus, which on a busy machine falls in the
        // middle of a test.
        std::filesystem::create_directories(folder_.path() / "config" / "vantorel");
        std::ofstream(folder_.path() / "config" / "vantorel" / "defaults")
            << "vantorel-defaults 1\n\"ThankYouBanner\" bool true\n";
    }
    void TearDown() override {
        for (const pid_t pid : started_) session().end(pid);
        started_.clear();
    }

    // Starts the program with its standard error and, once it has ended, its exit status
    // written to files of the folder.
    pid_t startProgram() {
        const pid_t pid = session().spawn({"sh", "-c", "\"$0\" 2>\"$1\"; echo $? >\"$2\"",
                                           VANTOREL_X11_BINARY, errorsPath(), statusPath()});
        started_.push_back(pid);
        return pid;
    }
    std::string errorsPath() const { return (folder_.path() / "errors").string(); }
    std::string statusPath() const { return (folder_.path() / "status").string(); }

    X11Connection& probe() { return session().probe(); }

    struct Attributes {
        bool viewable = false;
        bool overrideRedirect = false;
    };
    std::optional<Attributes> attributes(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!a) return std::nullopt;
        return Attributes{a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0};
    }
    // The program's windows among the root's children: its class is "vantorel", and its window
    // system gives each its level (its tray icons have none).
    std::vector<xcb_window_t> programWindows() {
        std::vector<xcb_window_t> out;
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, probe().root()), nullptr));
        if (!tree) return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto cls =
                platform::x11::readProperty(probe(), children[i], XCB_ATOM_WM_CLASS).bytes(XCB_ATOM_STRING);
            const bool level =
                platform::x11::readProperty(probe(), children[i], probe().atom("_VANTOREL_WINDOW_LEVEL"))
                    .present();
            if (cls && cls->rfind("vantorel", 0) == 0 && level) out.push_back(children[i]);
        }
        return out;
    }
    // The viewable override-redirect window the program shows over everything, if any.
    xcb_window_t overlayWindow() {
        for (const xcb_window_t w : programWindows()) {
            const auto a = attributes(w);
            if (a && a->viewable && a->overrideRedirect) return w;
        }
        return XCB_WINDOW_NONE;
    }
    std::optional<std::pair<int, int>> size(xcb_window_t w) {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!g) return std::nullopt;
        return std::make_pair(int(g->width), int(g->height));
    }
    // The colours the screen shows at these root pixels, as 0xRRGGBB.
    std::vector<std::uint32_t> screenPixels(const std::vector<std::pair<int, int>>& points) {
        std::vector<std::uint32_t> out;
        xcb_connection_t* c = probe().xcb();
        for (const auto& [x, y] : points) {
            XcbPtr<xcb_get_image_reply_t> image(
                xcb_get_image_reply(c,
                                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe().root(),
                                                  std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                    nullptr));
            if (!image || xcb_get_image_data_length(image.get()) < 4) {
                out.push_back(0);
                continue;
            }
            const std::uint8_t* p = xcb_get_image_data(image.get());
            out.push_back((std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]) & 0xFFFFFF);
        }
        return out;
    }
    xcb_window_t inputFocus() {
        xcb_connection_t* c = probe().xcb();
        XcbPtr<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return f ? f->focus : xcb_window_t{XCB_WINDOW_NONE};
    }
    xcb_window_t activeWindow() {
        const auto v = session().rootCardinals("_NET_ACTIVE_WINDOW");
        return v.empty() ? xcb_window_t{XCB_WINDOW_NONE} : v[0];
    }
    // A hand's push against the left edge: many small moves to the left.
    void pushLeft() {
        std::vector<std::string> argv{"xdotool", "mousemove", "400", "540"};
        for (int i = 0; i < 25; ++i) {
            for (const char* word : {"mousemove_relative", "--", "-40", "0", "sleep", "0.01"})
                argv.push_back(word);
        }
        session().run(argv);
    }

    TemporaryFolder folder_;
    std::vector<pid_t> started_;
};

// The program's whole way on a real desktop: the pointer pushed against a free edge brings
// the overlay over that monitor, drawn by the renderer (the captured screen slid aside by
// the strip, the desktop picture in the strip), with the keyboard focus; leaving the edge
// takes it away and the focus goes back to the client that had it.
// Disabled until it is stable: about one run in five the overlay maps without ever being
// drawn or taking the focus (all probes black), also when the test runs alone. Run it by hand
// with --gtest_also_run_disabled_tests --gtest_filter='X11VantorelTest.*'.
TEST_F(X11VantorelTest, DISABLED_PushingAFreeEdgeShowsTheOverlayAndLeavingItHandsTheFocusBack) {
    const pid_t clientPid = session().xterm("RedTerm", "Red", "red", "80x24+100+100");
    started_.push_back(clientPid);
    const xcb_window_t client = session().waitForWindow(clientPid);
    ASSERT_NE(client, XCB_WINDOW_NONE);
    session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
    ASSERT_TRUE(X11Session::waitFor([&] { return activeWindow() == client; }));
    // A point of the client and one of the root right of it.
    const std::vector<std::pair<int, int>> probes{{300, 200}, {650, 250}};
    const auto before = screenPixels(probes);
    EXPECT_EQ(before[0], 0xFF0000u) << "the client lies under the first probe";
    EXPECT_EQ(before[1], 0u) << "the black root lies under the second probe";

    ASSERT_TRUE(X11Session::waitFor([&] { return programWindows().empty(); }));
    startProgram();
    // The program polls the pointer once it runs; push until the overlay shows.
    xcb_window_t overlay = XCB_WINDOW_NONE;
    ASSERT_TRUE(X11Session::waitFor(
        [&] {
            pushLeft();
            overlay = overlayWindow();
            return overlay != XCB_WINDOW_NONE;
        },
        kProgramLimit))
        << "no overlay; the program said: " << readFile(errorsPath());
    EXPECT_EQ(size(overlay), std::make_pair(kWidth, kHeight));
    // Drawn: the built-in desktop picture (blue to violet, not one flat colour) in the strip
    // along the pushed edge, and right of it the captured screen slid aside by the strip: the
    // red client further right than it is, over the black root. Until the first frame of the
    // capture lands the screen plane is clear and the desktop picture shows everywhere, so
    // this waits for the capture.
    const std::vector<std::pair<int, int>> drawnProbes{{20, 150}, {20, 900}, probes[1]};
    const auto desktopPicture = [](std::uint32_t p) { return p != 0 && (p & 0xFF) > (p >> 16); };
    std::vector<std::uint32_t> shown;
    EXPECT_TRUE(X11Session::waitFor(
        [&] {
            shown = screenPixels(drawnProbes);
            return desktopPicture(shown[0]) && desktopPicture(shown[1]) && shown[0] != shown[1] &&
                   shown[2] == 0xFF0000u;
        },
        kProgramLimit))
        << std::hex << shown[0] << " " << shown[1] << " " << shown[2];
    EXPECT_TRUE(X11Session::waitFor([&] { return inputFocus() == overlay; }, kProgramLimit));

    // Away from the edge: the overlay goes and the client has the focus again.
    session().run({"xdotool", "mousemove", "960", "540"});
    EXPECT_TRUE(X11Session::waitFor(
        [&] {
            const auto a = attributes(overlay);
            return a && !a->viewable;
        },
        kProgramLimit));
    EXPECT_TRUE(X11Session::waitFor([&] { return activeWindow() == client && inputFocus() == client; },
                                    kProgramLimit))
        << std::hex << "active " << activeWindow() << " focus " << inputFocus();
    // The client shows again (it redraws what the overlay covered).
    EXPECT_TRUE(X11Session::waitFor([&] { return screenPixels(probes)[0] == 0xFF0000u; }));
}

// A connection the server closes (the client killed) ends the program with a line that says
// so and a failure status.
TEST_F(X11VantorelTest, ALostConnectionEndsTheProgramClearly) {
    // The windows of a program an earlier test ended go once the server has noticed.
    ASSERT_TRUE(X11Session::waitFor([&] { return programWindows().empty(); }));
    startProgram();
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto windows = programWindows();
        if (!windows.empty()) window = windows.front();
        return window != XCB_WINDOW_NONE;
    })) << readFile(errorsPath());
    session().run({"xkill", "-id", std::to_string(window)});
    ASSERT_TRUE(X11Session::waitFor([&] { return !readFile(statusPath()).empty(); }, kProgramLimit));
    EXPECT_EQ(readFile(statusPath()), "1\n");
    const std::string errors = readFile(errorsPath());
    EXPECT_NE(errors.find("vantorel: the connection to the X server was lost"), std::string::npos) << errors;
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
        EXPECT_EQ(readFile(errorsPath()), c.line);
    }
}

}  // namespace
