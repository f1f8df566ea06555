// Every desktop's panel is left out of the visible frame of the monitor it stands on, on
// the side it stands along, whether the panel sets a strut, the window manager publishes a
// work area, or neither.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "tests/platform/x11/x11_desktop_suite.h"

namespace {

using platform::Rect;
using platform::x11::X11Connection;
using platform::x11::X11ScreenList;
using platform::x11::XcbPtr;
using vantorel::testing::Desktop;
using vantorel::testing::X11Session;

// A window's rectangle in root pixels.
struct Place {
    // Fields are int so the products of width and height and the sums in expectedVisibleFrame are
    // computed in signed arithmetic.
    int x = 0, y = 0, width = 0, height = 0;
};

class X11DesktopPanelsTest : public vantorel::testing::DesktopSuite<X11DesktopPanelsTest> {
protected:
    // The largest shown window of the dock type or with a strut, three levels down from the
    // root: the desktop's panel (or its tray host).
    std::optional<Place> panel() {
        X11Connection& probe = session().probe();
        xcb_connection_t* c = probe.xcb();
        // Collects the root's children, grandchildren and great-grandchildren, since a window
        // manager may reparent a panel into a frame.
        std::vector<xcb_window_t> windows;
        std::vector<xcb_window_t> level{probe.root()};
        for (int depth = 0; depth < 3; ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t w : level)
                for (const xcb_window_t child : childrenOf(w)) next.push_back(child);
            windows.insert(windows.end(), next.begin(), next.end());
            level = std::move(next);
        }
        std::optional<Place> best;
        for (const xcb_window_t w : windows) {
            const auto types = platform::x11::readProperty(probe, w, probe.atom("_NET_WM_WINDOW_TYPE"))
                                   .values(XCB_ATOM_ATOM);
            // Only the first window type is checked for the dock type.
            const bool dock =
                types && !types->empty() && (*types)[0] == probe.atom("_NET_WM_WINDOW_TYPE_DOCK");
            const bool strut =
                platform::x11::readProperty(probe, w, probe.atom("_NET_WM_STRUT")).present() ||
                platform::x11::readProperty(probe, w, probe.atom("_NET_WM_STRUT_PARTIAL")).present();
            if (!dock && !strut) continue;
            XcbPtr<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
            XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, w, probe.root(), 0, 0), nullptr));
            // Skips windows whose replies failed or that are not mapped and viewable.
            if (!a || !g || !t || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            // Geometry gives the size relative to the parent; the translation gives the position
            // in root pixels.
            const Place p{t->dst_x, t->dst_y, g->width, g->height};
            // The largest area wins and ties keep the first found, so a 1920x30 panel beats a
            // 24x24 tray icon inside it.
            if (!best || p.width * p.height > best->width * best->height) best = p;
        }
        return best;
    }

    std::vector<xcb_window_t> childrenOf(xcb_window_t w) {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        // A destroyed or unknown window yields no children.
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
};

enum class Side { Left, Top, Bottom };

// Every desktop other than the two named ones has its panel along the bottom.
Side panelSide(Desktop desktop) {
    switch (desktop) {
        case Desktop::OpenboxTint2:
            return Side::Left;
        case Desktop::OpenboxTrayer:
            return Side::Top;
        default:
            return Side::Bottom;
    }
}

// The monitor (1920 x 1080 points at scale 1) less the panel's strip on its side.
Rect expectedVisibleFrame(Side side, const Place& p) {
    switch (side) {
        case Side::Left:
            // The y arithmetic measures from the monitor's bottom edge. For example, a left panel
            // at x 0 and 40 wide gives {40, 0, 1880, 1080}.
            return Rect{double(p.x + p.width), 0, double(1920 - p.x - p.width), 1080};
        case Side::Top:
            // A top panel at y 0 and 24 high gives {0, 0, 1920, 1056}: the strip comes off the
            // top, which lies at the far end from the origin.
            return Rect{0, 0, 1920, double(1080 - p.y - p.height)};
        case Side::Bottom:
            break;
    }
    // Bottom case: a panel at y 1050 and 30 high gives {0, 30, 1920, 1050}, so the frame starts
    // just above the panel.
    return Rect{0, double(1080 - p.y), 1920, double(p.y)};
}

TEST_P(X11DesktopPanelsTest, TheVisibleFrameLeavesOutThePanel) {
    ASSERT_NE(session().waitForTray(), XCB_WINDOW_NONE) << X11Session::nameOf(desktop());
    // A connection and screen list of the test's own, not the session's probe.
    X11Connection connection(session().display().c_str());
    X11ScreenList list(connection);
    std::optional<Place> place;
    Rect shown, expected;
    // Retries until the panel, the screen list and the expectation agree; expected is recomputed
    // each round because the panel may move or resize while the desktop settles.
    const bool matches = X11Session::waitFor([&] {
        connection.dispatchPending();
        place = panel();
        if (!place) return false;
        expected = expectedVisibleFrame(panelSide(desktop()), *place);
        const auto screens = list.screens();
        // Exactly one monitor is expected; any other count retries.
        if (screens.size() != 1) return false;
        shown = screens[0]->visibleFrame();
        // The full frame must also be the whole 1920x1080 monitor, so only the panel's strip is
        // missing from the visible frame.
        return shown == expected && screens[0]->frame() == Rect{0, 0, 1920, 1080};
    });
    // Asserted first, because the message below dereferences place.
    ASSERT_TRUE(place) << X11Session::nameOf(desktop()) << ": no panel found";
    EXPECT_TRUE(matches) << X11Session::nameOf(desktop()) << ": the panel at " << place->x << "," << place->y
                         << " " << place->width << "x" << place->height << "; the visible frame "
                         << shown.minX() << "," << shown.minY() << " " << shown.width() << "x"
                         << shown.height() << ", not " << expected.minX() << "," << expected.minY() << " "
                         << expected.width() << "x" << expected.height();
}

VANTOREL_ON_TRAY_DESKTOPS(X11DesktopPanelsTest);

}  // namespace
