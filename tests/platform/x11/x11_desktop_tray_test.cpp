// The program's tray icon on every desktop with a tray: it stands out from the tray, it
// comes back after the tray gives it back to the root, and the settings popup it opens stands
// at it, on the side away from the tray's panel, inside the work area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/x11/program_test.h"

namespace {

using vantorel::testing::Desktop;
using vantorel::testing::X11Session;

// Root pixels, y down.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool intersects(const Box& b) const {
        return b.x < right() && x < b.right() && b.y < bottom() && y < b.bottom();
    }
    bool inside(const Box& b) const {
        return x >= b.x && y >= b.y && right() <= b.right() && bottom() <= b.bottom();
    }
};

std::string str(const Box& b) {
    std::ostringstream s;
    s << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
    return s.str();
}

std::string hex(std::uint32_t rgb) {
    std::ostringstream s;
    s << "#" << std::hex << rgb;
    return s.str();
}

// The contrast ratio of two 0xRRGGBB colours (1 for equal ones, 21 for black on white).
double contrast(std::uint32_t a, std::uint32_t b) {
    const auto luminance = [](std::uint32_t c) {
        const auto lin = [](std::uint32_t v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c >> 16 & 0xff) + 0.7152 * lin(c >> 8 & 0xff) + 0.0722 * lin(c & 0xff);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t mostCommon(const std::vector<std::uint32_t>& pixels) {
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t p : pixels) ++counts[p];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

enum class Side { Top, Bottom, Left };

// Where each desktop's tray stands.
Side traySide(Desktop desktop) {
    switch (desktop) {
        case Desktop::OpenboxTrayer:
            return Side::Top;
        case Desktop::OpenboxTint2:
            return Side::Left;
        case Desktop::Openbox:
        case Desktop::I3:
        case Desktop::Xfce:
        case Desktop::IceWM:
        case Desktop::Dwm:
        case Desktop::Jwm:
            break;
    }
    return Side::Bottom;
}

class X11DesktopTrayTest : public vantorel::testing::DesktopProgramTest<X11DesktopTrayTest> {
protected:
    // The program started and its icon docked in the tray.
    xcb_window_t startWithIcon() {
        startRecordingProgram();
        xcb_window_t icon = XCB_WINDOW_NONE;
        X11Session::waitFor([&] { return (icon = dockedTrayIcon()) != XCB_WINDOW_NONE; }, kProgramLimit);
        return icon;
    }
    Box boxOf(xcb_window_t w) {
        const auto p = placeOf(w);
        return p ? Box{p->x, p->y, p->width, p->height} : Box{};
    }
    // The top-level window around `w`: the tray's panel (or the window manager's frame of it).
    Box panelOf(xcb_window_t w) {
        while (w != XCB_WINDOW_NONE && parentOf(w) != root()) w = parentOf(w);
        return boxOf(w);
    }
    Box screenBox() {
        const auto& s = session().probe().screen();
        return Box{0, 0, s.width_in_pixels, s.height_in_pixels};
    }
    // The work area the window manager sets, else the whole screen.
    Box workArea() {
        const auto area = session().workArea();
        if (!area || area->size() < 4) return screenBox();
        return Box{int((*area)[0]), int((*area)[1]), int((*area)[2]), int((*area)[3])};
    }
    // The settings popup: a shown window of the program, not the icon, 200 to 600 pixels wide
    // and at least 200 high (the overlay covers a whole monitor).
    xcb_window_t popupWindow() {
        for (const xcb_window_t w : programWindows(true)) {
            if (!viewable(w) || session().hasProperty(w, "_XEMBED_INFO")) continue;
            if (const auto p = placeOf(w); p && p->width >= 200 && p->width <= 600 && p->height >= 200)
                return w;
        }
        return XCB_WINDOW_NONE;
    }

    struct Contrast {
        std::uint32_t tray = 0;      // the tray's colour around the icon
        std::uint32_t backdrop = 0;  // the icon's own most common colour (around its symbol)
        int standingOut = 0;         // icon pixels in a contrast of 3 or more with the tray
        double best = 1;
    };
    // What the screen shows of the icon against a ring of two pixels around it in its panel.
    Contrast contrastOf(const Box& icon, const Box& panel) {
        const Box bounds{std::max(icon.x - 2, panel.x), std::max(icon.y - 2, panel.y), 0, 0};
        const int right = std::min(icon.right() + 2, panel.right());
        const int bottom = std::min(icon.bottom() + 2, panel.bottom());
        const auto picture = screen(bounds.x, bounds.y, right - bounds.x, bottom - bounds.y);
        std::vector<std::uint32_t> ring, inside;
        for (int y = bounds.y; y < bottom; ++y)
            for (int x = bounds.x; x < right; ++x)
                (icon.contains(x, y) ? inside : ring).push_back(picture.at(x, y));
        Contrast c;
        if (ring.empty() || inside.empty()) return c;
        c.tray = mostCommon(ring);
        c.backdrop = mostCommon(inside);
        for (const std::uint32_t p : inside) {
            const double k = contrast(p, c.tray);
            c.best = std::max(c.best, k);
            c.standingOut += k >= 3;
        }
        return c;
    }
};

// The symbol stands out from the tray around it (a contrast of at least 3, as a graphic on a
// panel needs, on a tenth of the icon at least), and around the symbol the icon shows the
// tray's own colour, not a square of another.
TEST_P(X11DesktopTrayTest, TheIconStandsOutFromTheTrayAroundIt) {
    const xcb_window_t icon = startWithIcon();
    ASSERT_NE(icon, XCB_WINDOW_NONE) << "no icon in the tray; the program said: " << errors();
    Contrast c;
    Box at;
    const bool seen = X11Session::waitFor(
        [&] {
            at = boxOf(icon);
            c = contrastOf(at, panelOf(icon));
            return c.standingOut * 10 >= at.width * at.height && c.backdrop == c.tray;
        },
        kProgramLimit);
    EXPECT_TRUE(seen) << "icon " << str(at) << " on the tray's " << hex(c.tray) << ": " << c.standingOut
                      << " pixels stand out (best contrast " << c.best << "), the icon's own colour is "
                      << hex(c.backdrop);
}

// The tray gives the docked icon back to the root, unmapped, while it keeps the selection
// (i3's reload does; on the other trays the test does it as such a tray would): the icon docks
// again with the tray.
TEST_P(X11DesktopTrayTest, TheIconDocksAgainAfterTheTrayGivesItBack) {
    const xcb_window_t icon = startWithIcon();
    ASSERT_NE(icon, XCB_WINDOW_NONE) << "no icon in the tray; the program said: " << errors();
    const xcb_window_t tray = session().trayOwner();
    const xcb_window_t holder = parentOf(icon);
    if (desktop() == Desktop::I3) {
        ASSERT_TRUE(session().run({"i3-msg", "reload"}));
    } else {
        xcb_unmap_window(xcb(), icon);
        xcb_reparent_window(xcb(), icon, root(), 0, 0);
    }
    // The icon has left its place (after this round trip, at once for the test's own hand-back).
    ASSERT_TRUE(X11Session::waitFor([&] { return parentOf(icon) != holder; }, kProgramLimit))
        << "the tray kept the icon";
    EXPECT_TRUE(X11Session::waitFor([&] { return dockedTrayIcon() != XCB_WINDOW_NONE; }, kProgramLimit))
        << "the icon stayed out of the tray";
    EXPECT_EQ(session().trayOwner(), tray) << "the tray's selection changed hands";
}

// A real click on the icon opens the popup at it: on the side away from the tray's panel,
// never over the icon, inside the work area and off the panel; along the tray its left edge
// (beside a side panel its bottom) is where the pointer puts it, kept on the screen.
TEST_P(X11DesktopTrayTest, ThePopupOpensAtTheIconAwayFromTheTray) {
    const xcb_window_t icon = startWithIcon();
    ASSERT_NE(icon, XCB_WINDOW_NONE) << "no icon in the tray; the program said: " << errors();
    const Box at = boxOf(icon);
    const Box panel = panelOf(icon);
    const int cx = at.x + at.width / 2;
    const int cy = at.y + at.height / 2;
    ASSERT_TRUE(
        session().run({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "click", "1"}));
    xcb_window_t popup = XCB_WINDOW_NONE;
    ASSERT_TRUE(
        X11Session::waitFor([&] { return (popup = popupWindow()) != XCB_WINDOW_NONE; }, kProgramLimit))
        << "no popup after a click on the icon at " << cx << "," << cy << "; the program said: " << errors();

    const Box area = workArea();
    const Side side = traySide(desktop());
    Box p;
    std::string fault;
    const bool placed = X11Session::waitFor([&] {
        p = boxOf(popup);
        fault.clear();
        if (p.intersects(at)) fault += " over the icon;";
        if (p.intersects(panel)) fault += " over the tray's panel " + str(panel) + ";";
        if (!p.inside(area) || !p.inside(screenBox())) fault += " outside the work area " + str(area) + ";";
        int along = 0;
        switch (side) {
            case Side::Top:
                if (p.y < at.bottom()) fault += " not below the icon;";
                along = std::clamp(cx - 150, area.x, area.right() - p.width) - p.x;
                break;
            case Side::Bottom:
                if (p.bottom() > at.y) fault += " not above the icon;";
                along = std::clamp(cx - 150, area.x, area.right() - p.width) - p.x;
                break;
            case Side::Left:
                if (p.x < at.right()) fault += " not right of the icon;";
                along = std::clamp(cy, area.y + p.height, area.bottom()) - p.bottom();
                break;
        }
        if (std::abs(along) > 2)
            fault += " " + std::to_string(along) + " pixels off its place along the tray;";
        return fault.empty();
    });
    EXPECT_TRUE(placed) << "the popup " << str(p) << " for the icon " << str(at) << ":" << fault;
}

VANTOREL_ON_TRAY_DESKTOPS(X11DesktopTrayTest);

}  // namespace
