/*
 * Checks on a bare server, where nothing restacks windows, when overlayNeedsRaise says the overlay
 * must rise, and what readStackingFrom reports. Each case builds its windows bottom to top with
 * make: the overlay and the program's windows on the probe connection, every other window on a
 * second connection. `ours` tells the program's windows apart by their resource-id base. Each
 * case's windows are destroyed before the next, so no case sees another's.
 */
#include "platform/x11/windows/x11_raise_policy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::x11::PixelRect;
using platform::x11::X11Connection;
using vantorel::testing::X11Session;

// The overlay lies over the left monitor of a wider screen.
constexpr PixelRect kMonitor{0, 0, 1440, 900};
// Covers both monitors, as a screen locker's window would.
constexpr PixelRect kWholeScreen{0, 0, 3360, 1080};
// Inside the left monitor, which the overlay covers.
constexpr PixelRect kOverMonitor{100, 100, 300, 200};
// On the right monitor only, clear of the overlay.
constexpr PixelRect kBesideMonitor{2000, 100, 300, 200};

// With no window manager, override-redirect does not matter for placement, and windows keep the
// stacking order they are created in.
struct BareServer {
    static X11Session::Options options() { return X11Session::Options{.windowManager = false}; }
};

class X11RaisePolicyTest : public vantorel::testing::X11Suite<BareServer> {};

// One window of a case's stacking, bottom to top.
struct Made {
    // Overlay and Program are made on the program's connection, Other on the second one.
    enum Who { Overlay, Program, Other } who = Other;
    PixelRect place = kOverMonitor;
    bool overrideRedirect = false;
    bool inputOnly = false;
    bool mapped = true;
};

// `raise` is what overlayNeedsRaise must answer for that stacking.
struct RaiseCase {
    const char* what;
    std::vector<Made> stacking;
    bool raise;
};

// Each new child of the root goes on top, so making windows in vector order gives the case's
// stacking bottom to top.
xcb_window_t make(X11Connection& c, const Made& m) {
    const xcb_window_t w = xcb_generate_id(c.xcb());
    const std::uint32_t values[] = {m.overrideRedirect ? 1u : 0u};
    // An input-only window must have depth 0.
    xcb_create_window(c.xcb(), m.inputOnly ? 0 : XCB_COPY_FROM_PARENT, w, c.root(), std::int16_t(m.place.x),
                      std::int16_t(m.place.y), std::uint16_t(m.place.width), std::uint16_t(m.place.height), 0,
                      m.inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    if (m.mapped) xcb_map_window(c.xcb(), w);
    // The sync makes the window exist, and be mapped, before the stacking is read.
    vantorel::testing::sync(c);
    return w;
}

TEST_F(X11RaisePolicyTest, TheOverlayRisesOverAnotherClientsWindowButNeverOverALockersWindow) {
    // A locker is another client's override-redirect window over the whole screen.
    const Made overlay{Made::Overlay, kMonitor, true};
    const Made locker{Made::Other, kWholeScreen, true};
    const std::vector<RaiseCase> cases{
        {"nothing above", {overlay}, false},
        {"another client's window over it", {overlay, Made{}}, true},
        {"another client's window on the other monitor", {overlay, Made{.place = kBesideMonitor}}, false},
        {"another client's window unmapped", {overlay, Made{.mapped = false}}, false},
        {"another client's input-only window", {overlay, Made{.inputOnly = true}}, false},
        {"the program's own window", {overlay, Made{.who = Made::Program}}, false},
        {"another client's pop-up menu", {overlay, Made{.overrideRedirect = true}}, true},
        {"a locker's window over the whole screen", {overlay, locker}, false},
        {"a window, and a locker's window above it", {overlay, Made{}, locker}, false},
        {"a locker's window above a window", {overlay, locker, Made{}}, false},
        {"a locker's window that is not mapped",
         {overlay, Made{}, Made{.place = kWholeScreen, .overrideRedirect = true, .mapped = false}},
         true},
        {"a locker's window below the overlay", {locker, overlay, Made{}}, true},
        {"a managed window over the whole screen", {overlay, Made{.place = kWholeScreen}}, true},
        {"an override-redirect window over part of the monitor",
         {overlay, Made{.place = PixelRect{0, 0, 1440, 899}, .overrideRedirect = true}},
         true},
    };
    X11Connection& program = session().probe();
    X11Connection other(session().display().c_str());
    for (const auto& c : cases) {
        std::vector<std::pair<X11Connection*, xcb_window_t>> made;
        xcb_window_t overlayWindow = XCB_WINDOW_NONE;
        for (const Made& m : c.stacking) {
            // Program windows share the overlay's connection, so `ours` counts them as the
            // program's.
            X11Connection& on = m.who == Made::Other ? other : program;
            made.emplace_back(&on, make(on, m));
            if (m.who == Made::Overlay) overlayWindow = made.back().second;
        }
        const xcb_setup_t* setup = xcb_get_setup(program.xcb());
        // A window is ours when its id, with the client's resource bits masked off, equals this
        // connection's base.
        const auto ours = [&](xcb_window_t w) {
            return (w & ~setup->resource_id_mask) == setup->resource_id_base;
        };
        EXPECT_EQ(platform::x11::overlayNeedsRaise(platform::x11::readStackingFrom(program, overlayWindow),
                                                   overlayWindow, ours),
                  c.raise)
            << c.what;
        // Each window is destroyed on the connection that made it.
        for (const auto& [on, w] : made) {
            xcb_destroy_window(on->xcb(), w);
            vantorel::testing::sync(*on);
        }
    }
}

// `below` is made first, so it lies under the overlay and must not be read.
TEST_F(X11RaisePolicyTest, TheStackingIsReadFromTheWindowUpward) {
    X11Connection& c = session().probe();
    const xcb_window_t below = make(c, Made{.place = kBesideMonitor});
    const xcb_window_t overlay = make(c, Made{Made::Overlay, kMonitor, true});
    const xcb_window_t above = make(c, Made{.place = PixelRect{10, 20, 30, 40}, .inputOnly = true});
    const auto stacking = platform::x11::readStackingFrom(c, overlay);
    // Two entries: the overlay itself, then `above`.
    ASSERT_EQ(stacking.size(), 2u);
    EXPECT_EQ(stacking[0].id, overlay);
    EXPECT_TRUE(stacking[0].viewable);
    EXPECT_TRUE(stacking[0].overrideRedirect);
    EXPECT_EQ(stacking[0].bounds, kMonitor);
    EXPECT_EQ(stacking[1].id, above);
    EXPECT_TRUE(stacking[1].inputOnly);
    EXPECT_EQ(stacking[1].bounds, (PixelRect{10, 20, 30, 40}));
    // An id that is no child of the root gives an empty stacking.
    EXPECT_TRUE(platform::x11::readStackingFrom(c, 0x12345).empty()) << "no child of the root";
    for (const xcb_window_t w : {below, overlay, above}) xcb_destroy_window(c.xcb(), w);
    vantorel::testing::sync(c);
}

}  // namespace
