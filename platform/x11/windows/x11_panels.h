#pragma once

#include <xcb/xcb.h>

#include <set>
#include <vector>

#include "platform/x11/desktop/x11_layout.h"

namespace platform::x11 {

class X11Connection;

// The panels of the X screen and the strips they reserve along its sides: every mapped
// window that sets a strut (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), and every mapped
// dock window (_NET_WM_WINDOW_TYPE_DOCK) that sets none, which reserves the strip it lies in
// along a side of its monitor (strutOfDock).
//
// Panels are looked for among the window manager's clients (_NET_CLIENT_LIST) and the
// windows three levels down from the root, since window managers list and frame their
// docks in different ways or not at all (i3 lists neither i3bar nor its frame, IceWM keeps
// its taskbar in a frame inside a frame). A panel found once
// is followed: its property changes, moves, maps, unmaps and end say that the strips may
// have changed, and so does any top-level window that is mapped.
class X11Panels {
public:
    explicit X11Panels(X11Connection& connection);

    // Reads the panels now, over the monitors and the root of this size.
    std::vector<Strut> read(const std::vector<PixelRect>& monitors, int rootWidth, int rootHeight);
    // Whether the event tells of a panel that came, went, moved or changed what it reserves.
    bool changedBy(const xcb_generic_event_t& event);

private:
    std::vector<xcb_window_t> candidates();

    X11Connection& connection_;
    std::set<xcb_window_t> followed_;
};

}  // namespace platform::x11
