#pragma once

// The real program on a real X desktop: a suite that starts `vantorel` as a user starts it,
// with settings and caches of its own, and looks at what it shows through a second connection.
// On one desktop shared by a file's tests (X11ProgramTest<Tag>, as X11Suite), or on each
// desktop with a tray (DesktopProgramTest<Suite>, as DesktopSuite).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/window_types.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "tests/platform/x11/x11_desktop_suite.h"
#include "tests/platform/x11/x11_grabs.h"
#include "tests/platform/x11/x11_suite.h"

namespace vantorel::testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A folder of its own for the program's settings and caches, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-program-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A rectangle of the screen as 0xRRGGBB pixels.
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int px, int py) const { return pixels[std::size_t(py - y) * width + (px - x)]; }
};

// XDG_CURRENT_DESKTOP as the desktop's own session sets it.
inline const char* sessionNameOf(std::optional<Desktop> desktop) {
    if (!desktop) return "";
    switch (*desktop) {
        case Desktop::I3:
            return "i3";
        case Desktop::Xfce:
            return "XFCE";
        case Desktop::IceWM:
            return "ICEWM";
        case Desktop::Dwm:
            return "dwm";
        case Desktop::Jwm:
            return "JWM";
        case Desktop::Openbox:
        case Desktop::OpenboxTrayer:
        case Desktop::OpenboxTint2:
            break;
    }
    return "Openbox";
}

// `Suite` is an X11Suite or a DesktopSuite: what gives the session.
template <class Suite>
class ProgramTestOn : public Suite {
protected:
    using Suite::session;

    // The program under test is a sanitizer build that renders a full screen in software: on
    // a busy machine its answers take longer than a plain client's.
    static constexpr std::chrono::seconds kProgramLimit{60};

    void SetUp() override {
        Suite::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        ASSERT_FALSE(folder_.path().empty());
        ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", sessionNameOf(session().desktop()), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        // The program has thanked this user before: on a first launch its banner comes up
        // about ten seconds after the start and takes the focus, which on a busy machine
        // falls in the middle of a test.
        std::filesystem::create_directories(folder_.path() / "config" / "vantorel");
        std::ofstream(folder_.path() / "config" / "vantorel" / "defaults")
            << "vantorel-defaults 1\n\"ThankYouBanner\" bool true\n";
    }
    void TearDown() override {
        if (!this->hasSession()) return;
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) session().end(*it);
        started_.clear();
        // The next test starts on the first desktop with the pointer in the middle.
        session().showFirstDesktop();
        session().run({"xdotool", "mousemove", "960", "540"});
    }

    // A process the test started, ended when the test ends.
    pid_t adopt(pid_t pid) {
        started_.push_back(pid);
        return pid;
    }
    pid_t start(const std::vector<std::string>& argv) { return adopt(session().spawn(argv)); }
    // A one-colour terminal the test ends, once the window manager manages it: its window, or
    // none.
    xcb_window_t xtermWindow(const std::string& cls, const std::string& title, const std::string& colour,
                             const std::string& geometry) {
        return session().waitForWindow(adopt(session().xterm(cls, title, colour, geometry)));
    }
    // Starts the program once the windows of one an earlier test ended have gone, with its
    // standard output, its standard error and, once it has ended, its exit status written to
    // files of the folder.
    void startProgram() {
        ASSERT_TRUE(X11Session::waitFor([&] { return programWindows().empty(); }));
        start({"sh", "-c", "\"$0\" >\"$1\" 2>\"$2\"; echo $? >\"$3\"", VANTOREL_X11_BINARY, outputPath(),
               errorsPath(), statusPath()});
    }
    // Starts the program and waits until it records the screen.
    void startRecordingProgram() {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(X11Session::waitFor(
            [&] { return output().find("recording started!") != std::string::npos; }, kProgramLimit))
            << "the program did not start: " << errors();
    }
    std::string outputPath() const { return (folder_.path() / "output").string(); }
    std::string errorsPath() const { return (folder_.path() / "errors").string(); }
    std::string statusPath() const { return (folder_.path() / "status").string(); }
    std::string output() const { return readFile(outputPath()); }
    std::string errors() const { return readFile(errorsPath()); }
    const std::filesystem::path& folder() const { return folder_.path(); }

    xcb_connection_t* xcb() { return session().probe().xcb(); }
    xcb_window_t root() { return session().probe().root(); }

    bool isProgramWindow(xcb_window_t w) {
        const auto cls =
            platform::x11::readProperty(session().probe(), w, XCB_ATOM_WM_CLASS).bytes(XCB_ATOM_STRING);
        return cls && cls->rfind("vantorel", 0) == 0;
    }
    std::vector<xcb_window_t> childrenOf(xcb_window_t w) {
        platform::x11::XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(xcb(), xcb_query_tree(xcb(), w), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    xcb_window_t parentOf(xcb_window_t w) {
        platform::x11::XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(xcb(), xcb_query_tree(xcb(), w), nullptr));
        return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
    }
    // The program's top-level windows, or with `nested` every window of it in the tree (those
    // the window manager framed or the tray took in too).
    std::vector<xcb_window_t> programWindows(bool nested = false) {
        std::vector<xcb_window_t> out;
        std::vector<xcb_window_t> todo = childrenOf(root());
        while (!todo.empty()) {
            const xcb_window_t w = todo.back();
            todo.pop_back();
            if (isProgramWindow(w)) out.push_back(w);
            if (!nested) continue;
            const auto children = childrenOf(w);
            todo.insert(todo.end(), children.begin(), children.end());
        }
        return out;
    }
    struct State {
        bool viewable = false;
        bool overrideRedirect = false;
    };
    std::optional<State> stateOf(xcb_window_t w) {
        platform::x11::XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(xcb(), xcb_get_window_attributes(xcb(), w), nullptr));
        if (!a) return std::nullopt;
        return State{a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0};
    }
    bool viewable(xcb_window_t w) {
        const auto s = stateOf(w);
        return s && s->viewable;
    }
    // The program's tray icon once a tray has taken it in and shows it: a window of the
    // program with _XEMBED_INFO, moved away from the root and viewable. None before.
    xcb_window_t dockedTrayIcon() {
        for (const xcb_window_t w : programWindows(true))
            if (session().hasProperty(w, "_XEMBED_INFO") && parentOf(w) != root() && viewable(w)) return w;
        return XCB_WINDOW_NONE;
    }
    // The overlay: a shown override-redirect window of the program above the menu bar's level
    // (its panels, override-redirect too, float below that level).
    xcb_window_t overlayWindow() {
        for (const xcb_window_t w : programWindows()) {
            const auto s = stateOf(w);
            const auto level = session().cardinals(w, platform::x11::kLevelProperty);
            if (s && s->viewable && s->overrideRedirect && !level.empty() &&
                level[0] > std::uint32_t(platform::WindowLevel::MainMenu))
                return w;
        }
        return XCB_WINDOW_NONE;
    }
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // A window's rectangle in root coordinates.
    std::optional<Place> placeOf(xcb_window_t w) {
        platform::x11::XcbPtr<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(xcb(), xcb_get_geometry(xcb(), w), nullptr));
        platform::x11::XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            xcb(), xcb_translate_coordinates(xcb(), w, root(), 0, 0), nullptr));
        if (!g || !t) return std::nullopt;
        return Place{t->dst_x, t->dst_y, g->width, g->height};
    }
    // What the screen shows in a rectangle of root pixels (black where it cannot be read).
    Picture screen(int x, int y, int width, int height) {
        Picture picture{x, y, width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0)};
        platform::x11::XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
            xcb(),
            xcb_get_image(xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) return picture;
        const std::uint8_t* p = xcb_get_image_data(image.get());
        for (std::size_t i = 0; i < picture.pixels.size(); ++i, p += 4)
            picture.pixels[i] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        return picture;
    }
    // The colours the screen shows at these root pixels.
    std::vector<std::uint32_t> screenPixels(const std::vector<std::pair<int, int>>& points) {
        std::vector<std::uint32_t> out;
        for (const auto& [x, y] : points) out.push_back(screen(x, y, 1, 1).pixels[0]);
        return out;
    }

    xcb_window_t inputFocus() {
        platform::x11::XcbPtr<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(xcb(), xcb_get_input_focus(xcb()), nullptr));
        return f ? f->focus : xcb_window_t{XCB_WINDOW_NONE};
    }
    xcb_window_t activeWindow() { return session().activeWindow(); }
    std::uint32_t currentDesktop() { return session().currentDesktop(); }
    // Where the pointer is, in root pixels.
    std::pair<int, int> pointer() {
        platform::x11::XcbPtr<xcb_query_pointer_reply_t> p(
            xcb_query_pointer_reply(xcb(), xcb_query_pointer(xcb(), root()), nullptr));
        return p ? std::pair<int, int>{p->root_x, p->root_y} : std::pair<int, int>{-1, -1};
    }

    // A shown top-level window of the program at least this large and narrower than the screen:
    // the popup or a panel. None when there is none.
    xcb_window_t shownPanel(int minWidth, int minHeight) {
        for (const xcb_window_t w : programWindows()) {
            const auto place = placeOf(w);
            if (viewable(w) && place && place->width >= minWidth && place->height >= minHeight &&
                place->width < session().probe().rootWidth())
                return w;
        }
        return XCB_WINDOW_NONE;
    }
    // Clicks the middle of the program's docked tray icon and waits for the settings popup. The
    // popup, or none.
    xcb_window_t openPopup() {
        xcb_window_t icon = XCB_WINDOW_NONE;
        if (!X11Session::waitFor([&] { return (icon = dockedTrayIcon()) != XCB_WINDOW_NONE; }, kProgramLimit))
            return XCB_WINDOW_NONE;
        const auto place = placeOf(icon);
        if (!place) return XCB_WINDOW_NONE;
        // A click the program could not take yet (just started, on a busy machine) opens
        // nothing: clicked again while no popup shows.
        xcb_window_t popup = XCB_WINDOW_NONE;
        X11Session::waitFor(
            [&] {
                session().run({"xdotool", "mousemove", std::to_string(place->x + place->width / 2),
                               std::to_string(place->y + place->height / 2), "click", "1"});
                return X11Session::waitFor([&] { return (popup = shownPanel(100, 300)) != XCB_WINDOW_NONE; },
                                           std::chrono::seconds(15));
            },
            kProgramLimit);
        return popup;
    }

    // Whether another client holds both the keyboard and the pointer, as a screen locker does: a
    // grab of the test's own is refused for both (one that is granted is let go at once).
    bool inputHeldElsewhere() {
        const std::uint8_t keyboard = grabKeyboard(session().probe());
        const std::uint8_t pointer = grabPointer(session().probe());
        ungrab(session().probe());
        return keyboard == XCB_GRAB_STATUS_ALREADY_GRABBED && pointer == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    // Takes the pointer away from the left edge until the strip is in again; true once it is.
    // While the strip still opens the program moves the pointer along with it, and a move of
    // its that crosses the test's jump can bring the pointer back near the edge: the jump is
    // repeated.
    bool takeThePointerAwayUntilTheStripIsIn() {
        return X11Session::waitFor(
            [&] {
                if (overlayWindow() == XCB_WINDOW_NONE) return true;
                if (pointer().first < 480) session().run({"xdotool", "mousemove", "960", "540"});
                return false;
            },
            kProgramLimit);
    }

    // A hand's push against the left edge: many small moves to the left, from 400 pixels
    // right of it or (`fresh` false) from where the pointer is.
    void pushLeft(bool fresh = true) {
        std::vector<std::string> argv{"xdotool"};
        if (fresh) argv.insert(argv.end(), {"mousemove", "400", "540"});
        for (int i = 0; i < 25; ++i)
            for (const char* word : {"mousemove_relative", "--", "-40", "0", "sleep", "0.01"})
                argv.push_back(word);
        session().run(argv);
    }
    // Pushes the left edge until `out` says the strip is out. A push that opens the strip only
    // part of the way lets it slide back; once the overlay shows, the push goes on from where
    // the pointer is, as a user's would. A strip that is out stays while the pointer rests on
    // the edge. The overlay, or none.
    xcb_window_t pushLeftUntil(const std::function<bool()>& out) {
        xcb_window_t overlay = XCB_WINDOW_NONE;
        const bool shown = X11Session::waitFor(
            [&] {
                overlay = overlayWindow();
                if (overlay != XCB_WINDOW_NONE && out()) return true;
                pushLeft(overlay == XCB_WINDOW_NONE);
                return false;
            },
            kProgramLimit);
        return shown ? overlay : xcb_window_t{XCB_WINDOW_NONE};
    }

private:
    TemporaryFolder folder_;
    std::vector<pid_t> started_;
};

// The program on one desktop shared by the file's tests; `Tag::options()` gives it.
template <class Tag>
class X11ProgramTest : public ProgramTestOn<X11Suite<Tag>> {};

// The program on each desktop with a tray: `class X : public DesktopProgramTest<X> {};`.
template <class Suite>
class DesktopProgramTest : public ProgramTestOn<DesktopSuite<Suite>> {};

}  // namespace vantorel::testing
