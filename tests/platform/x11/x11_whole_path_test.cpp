// The user's whole way with the real program on a real X desktop: three applications used in
// turn, the strip of their live cards at the left edge, a click that brings one forward on its
// own desktop, a drag that drops one, and the tray item's settings popup whose "open at
// login" switch writes and removes the autostart entry.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

using platform::x11::XcbPtr;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A sanitizer build rendering a full screen in software on a loaded machine: generous limits.
constexpr std::chrono::seconds kProgramLimit{60};
// The strip at the left edge lies within this many pixels of it; the overlay's picture of the
// desktop lies beyond.
constexpr int kStripWidth = 340;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-whole-XXXXXX").string();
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

// A rectangle of the screen as 0xRRGGBB pixels.
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int px, int py) const { return pixels[std::size_t(py - y) * width + (px - x)]; }
};

// One of the clients' colours, told apart from the overlay's blue-to-violet background, the
// black root and the grey window frames.
enum class Hue { Other, Red, Green, Yellow };
Hue hueOf(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    if (b > 90) return Hue::Other;
    if (r > 160 && g < 90) return Hue::Red;
    if (g > 160 && r < 90) return Hue::Green;
    if (r > 160 && g > 160) return Hue::Yellow;
    return Hue::Other;
}

// Where a colour shows in a picture: how many pixels and their centre.
struct Blob {
    int pixels = 0;
    int x = 0, y = 0;
    int right = 0;  // the rightmost column it shows in
};
Blob blobOf(const Picture& picture, Hue hue) {
    long long sx = 0, sy = 0;
    Blob blob;
    for (int py = picture.y; py < picture.y + picture.height; ++py)
        for (int px = picture.x; px < picture.x + picture.width; ++px)
            if (hueOf(picture.at(px, py)) == hue) {
                ++blob.pixels;
                blob.right = std::max(blob.right, px);
                sx += px;
                sy += py;
            }
    if (blob.pixels > 0) {
        blob.x = int(sx / blob.pixels);
        blob.y = int(sy / blob.pixels);
    }
    return blob;
}
// A card is a few thousand pixels of its client's colour.
constexpr int kCardPixels = 2000;

struct WholeDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

class X11WholePathTest : public vantorel::testing::X11Suite<WholeDesktop> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!X11Session::installed("trayer")) GTEST_SKIP() << "not installed: trayer";
        ASSERT_FALSE(folder_.path().empty());
        ::setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder_.path() / "cache").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "Openbox", 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        // Past its first start: the welcome notice stays closed.
        std::filesystem::create_directories(folder_.path() / "config" / "vantorel");
        std::ofstream(folder_.path() / "config" / "vantorel" / "defaults")
            << "vantorel-defaults 1\n\"ThankYouBanner\" bool true\n";
    }
    void TearDown() override {
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) session().end(*it);
        started_.clear();
        // The next test starts on the first desktop with the pointer in the middle.
        session().run({"xdotool", "set_desktop", "0", "mousemove", "960", "540"});
    }

    pid_t start(const std::vector<std::string>& argv) {
        const pid_t pid = session().spawn(argv);
        started_.push_back(pid);
        return pid;
    }
    void startProgram() {
        ASSERT_TRUE(X11Session::waitFor([&] { return programWindows().empty(); }));
        start({"sh", "-c", "exec \"$0\" >\"$1\" 2>\"$2\"", VANTOREL_X11_BINARY, outputPath(), errorsPath()});
        ASSERT_TRUE(X11Session::waitFor(
            [&] { return output().find("recording started!") != std::string::npos; }, kProgramLimit))
            << "the program did not start: " << errors();
    }
    std::string outputPath() const { return (folder_.path() / "output").string(); }
    std::string errorsPath() const { return (folder_.path() / "errors").string(); }
    std::string output() const { return readFile(outputPath()); }
    std::string errors() const { return readFile(errorsPath()); }
    std::filesystem::path autostartEntry() const {
        return folder_.path() / "config" / "autostart" / "vantorel.desktop";
    }

    xcb_connection_t* xcb() { return session().probe().xcb(); }
    xcb_window_t root() { return session().probe().root(); }

    bool isProgramWindow(xcb_window_t w) {
        const auto cls =
            platform::x11::readProperty(session().probe(), w, XCB_ATOM_WM_CLASS).bytes(XCB_ATOM_STRING);
        return cls && cls->rfind("vantorel", 0) == 0;
    }
    std::vector<xcb_window_t> childrenOf(xcb_window_t w) {
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(xcb(), xcb_query_tree(xcb(), w), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    xcb_window_t parentOf(xcb_window_t w) {
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(xcb(), xcb_query_tree(xcb(), w), nullptr));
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
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(xcb(), xcb_get_window_attributes(xcb(), w), nullptr));
        if (!a) return std::nullopt;
        return State{a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0};
    }
    xcb_window_t overlayWindow() {
        for (const xcb_window_t w : programWindows()) {
            const auto s = stateOf(w);
            if (s && s->viewable && s->overrideRedirect) return w;
        }
        return XCB_WINDOW_NONE;
    }
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // A window's rectangle in root coordinates.
    std::optional<Place> placeOf(xcb_window_t w) {
        XcbPtr<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(xcb(), xcb_get_geometry(xcb(), w), nullptr));
        XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            xcb(), xcb_translate_coordinates(xcb(), w, root(), 0, 0), nullptr));
        if (!g || !t) return std::nullopt;
        return Place{t->dst_x, t->dst_y, g->width, g->height};
    }
    Picture screen(int x, int y, int width, int height) {
        Picture picture{x, y, width, height, {}};
        XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
            xcb(),
            xcb_get_image(xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) {
            picture.pixels.assign(std::size_t(width) * height, 0);
            return picture;
        }
        const std::uint8_t* p = xcb_get_image_data(image.get());
        picture.pixels.resize(std::size_t(width) * height);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i, p += 4)
            picture.pixels[i] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        return picture;
    }
    Picture strip() { return screen(0, 0, kStripWidth, kHeight); }

    xcb_window_t activeWindow() {
        const auto v = session().rootCardinals("_NET_ACTIVE_WINDOW");
        return v.empty() ? xcb_window_t{XCB_WINDOW_NONE} : v[0];
    }
    std::uint32_t currentDesktop() {
        const auto v = session().rootCardinals("_NET_CURRENT_DESKTOP");
        return v.empty() ? ~0u : v[0];
    }

    // A hand's push against the left edge, repeated until the overlay shows. After each push
    // the pointer stays at the edge while the program answers: a busy program maps the
    // overlay a while after the push, and the next push, which starts away from the edge,
    // would take it away again.
    xcb_window_t pushLeftUntilTheOverlayShows() {
        xcb_window_t overlay = XCB_WINDOW_NONE;
        X11Session::waitFor(
            [&] {
                std::vector<std::string> argv{"xdotool", "mousemove", "400", "540"};
                for (int i = 0; i < 25; ++i)
                    for (const char* word : {"mousemove_relative", "--", "-40", "0", "sleep", "0.01"})
                        argv.push_back(word);
                session().run(argv);
                return X11Session::waitFor(
                    [&] {
                        overlay = overlayWindow();
                        return overlay != XCB_WINDOW_NONE;
                    },
                    std::chrono::seconds(10));
            },
            kProgramLimit);
        return overlay;
    }
    // Waits until the strip shows a card of each of these colours; their places.
    std::optional<std::vector<Blob>> waitForCards(const std::vector<Hue>& hues) {
        std::vector<Blob> blobs;
        const bool shown = X11Session::waitFor(
            [&] {
                const Picture picture = strip();
                blobs.clear();
                for (const Hue hue : hues) blobs.push_back(blobOf(picture, hue));
                for (const Blob& b : blobs)
                    if (b.pixels < kCardPixels) return false;
                return true;
            },
            kProgramLimit);
        if (!shown) return std::nullopt;
        return blobs;
    }
    // Puts the pointer on the card of this colour and waits until the card lies still under
    // it: the strip's depth follows the pointer, so the cards move while it settles after
    // the pointer left the edge. With `nearItsRight` the pointer goes near the card's right
    // end rather than its middle. The card's place, or none.
    std::optional<Blob> pointAtCard(Hue hue, bool nearItsRight = false) {
        std::optional<Blob> last;
        const bool still = X11Session::waitFor(
            [&] {
                Blob now = blobOf(strip(), hue);
                if (now.pixels < kCardPixels) return false;
                if (nearItsRight) now.x = now.right - 12;
                const bool settled = last && std::abs(now.x - last->x) <= 2 &&
                                     std::abs(now.y - last->y) <= 2 &&
                                     hueOf(screen(now.x, now.y, 1, 1).pixels[0]) == hue;
                last = now;
                if (!settled)
                    session().run({"xdotool", "mousemove", std::to_string(now.x), std::to_string(now.y)});
                return settled;
            },
            kProgramLimit);
        if (!still) return std::nullopt;
        return last;
    }
    // Activates a client as a user does and waits until the program has taken a picture of
    // its window (a line naming its class).
    void use(xcb_window_t client, const std::string& cls) {
        const std::string line = ") " + cls + " ";
        const std::size_t before = count(output(), line);
        session().run({"xdotool", "windowactivate", "--sync", std::to_string(client)});
        ASSERT_TRUE(X11Session::waitFor([&] { return activeWindow() == client; })) << cls;
        ASSERT_TRUE(X11Session::waitFor([&] { return count(output(), line) > before; }, kProgramLimit))
            << "the program took no picture of " << cls << "; it said: " << output() << errors();
    }

    TemporaryFolder folder_;
    std::vector<pid_t> started_;
};

// Disabled until it is stable: after the click has switched to the second desktop, the
// second push sometimes brings no overlay (or one without its cards), and under load the drag
// does not follow the pointer closely enough to drop the card. Run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter='X11WholePathTest.*'.
TEST_F(X11WholePathTest, DISABLED_TheStripShowsLiveCardsAClickBringsOneForwardOnItsDesktopAndADragDropsOne) {
    const pid_t red = session().xterm("RedTerm", "Red", "red", "80x24+100+100");
    const pid_t green = session().xterm("GreenTerm", "Green", "green", "70x20+600+300");
    const pid_t yellow = session().xterm("YellowTerm", "Yellow", "yellow", "90x30+900+200");
    started_.insert(started_.end(), {red, green, yellow});
    const xcb_window_t redWindow = session().waitForWindow(red);
    const xcb_window_t greenWindow = session().waitForWindow(green);
    const xcb_window_t yellowWindow = session().waitForWindow(yellow);
    ASSERT_NE(redWindow, XCB_WINDOW_NONE);
    ASSERT_NE(greenWindow, XCB_WINDOW_NONE);
    ASSERT_NE(yellowWindow, XCB_WINDOW_NONE);
    // The green client lives on the second desktop.
    session().run({"xdotool", "set_desktop_for_window", std::to_string(greenWindow), "1"});
    ASSERT_TRUE(X11Session::waitFor([&] {
        const auto d = session().cardinals(greenWindow, "_NET_WM_DESKTOP");
        return !d.empty() && d[0] == 1;
    }));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
    ASSERT_NO_FATAL_FAILURE(use(greenWindow, "GreenTerm"));
    EXPECT_EQ(currentDesktop(), 1u);
    ASSERT_NO_FATAL_FAILURE(use(yellowWindow, "YellowTerm"));
    ASSERT_NO_FATAL_FAILURE(use(redWindow, "RedTerm"));
    ASSERT_EQ(currentDesktop(), 0u);

    // The push brings out the strip; each card shows its client's own colour, though the
    // overlay now covers the clients on the screen: the program's windows are left out of the
    // captured frames.
    ASSERT_NE(pushLeftUntilTheOverlayShows(), XCB_WINDOW_NONE) << output() << errors();
    ASSERT_TRUE(waitForCards({Hue::Red, Hue::Green, Hue::Yellow}))
        << "the strip does not show the three cards; the program said: " << output();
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
    ASSERT_NE(pushLeftUntilTheOverlayShows(), XCB_WINDOW_NONE)
        << "no overlay on desktop " << currentDesktop() << " with the active window " << activeWindow()
        << "; the program said: " << output() << errors();
    ASSERT_TRUE(waitForCards({Hue::Red, Hue::Green, Hue::Yellow}))
        << "the second push does not show the three cards";
    const auto yellowCard = pointAtCard(Hue::Yellow, true);
    ASSERT_TRUE(yellowCard) << "the yellow card does not settle under the pointer";
    std::vector<std::string> drag{"xdotool", "mousedown", "1"};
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
    ASSERT_NO_FATAL_FAILURE(startProgram());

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
