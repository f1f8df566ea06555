#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/x11/desktop/x11_layout.h"

namespace platform::x11 {

class X11Connection;

// A child of the root window as the stacking order shows it.
struct StackedWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    bool viewable = false;
    bool overrideRedirect = false;
    bool inputOnly = false;  // draws nothing
    PixelRect bounds{};      // root pixels, border included
};

// `window` and the root's children above it, bottom to top (empty when it is no child of the
// root): a round trip for the tree and one for the attributes and places of those above.
std::vector<StackedWindow> readStackingFrom(X11Connection& connection, xcb_window_t window);

// Whether the overlay must be raised in `stacking` (bottom to top): a viewable window of another
// client that draws lies above it and overlaps it, and no viewable override-redirect window of
// another client that covers the overlay's monitor (the whole of the overlay) lies above it. A
// screen locker's window stays on top of the overlay; `ours` tells the program's own windows.
bool overlayNeedsRaise(const std::vector<StackedWindow>& stacking, xcb_window_t overlay,
                       const std::function<bool(xcb_window_t)>& ours);

// The lowest screen locker's window above `window` in `stacking` (bottom to top): a viewable
// override-redirect window of another client that covers the whole of `window`. Raised, the
// window goes right under it; with none, to the top.
std::optional<xcb_window_t> lowestLockerAbove(const std::vector<StackedWindow>& stacking, xcb_window_t window,
                                              const std::function<bool(xcb_window_t)>& ours);

}  // namespace platform::x11
