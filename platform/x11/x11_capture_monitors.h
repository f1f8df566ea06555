#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/base/geometry.h"

namespace platform::x11 {

class X11Connection;

// One RandR monitor: its name, whether it is the primary one, and its rectangle in root
// window pixels (origin top-left, y downwards).
struct X11Monitor {
    xcb_atom_t name = XCB_ATOM_NONE;
    bool primary = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The monitors as RandR 1.5 lists them (GetMonitors, active ones only); empty when the
// server cannot tell.
std::vector<X11Monitor> queryMonitors(X11Connection& connection);

// Display ids of monitors: the primary monitor (else the first listed) is 1; every other
// monitor keeps the id it got when it was first seen for as long as it stays connected,
// and a new one (or one that loses the primary's 1) gets a number above every id in use,
// from 2 on.
class X11MonitorIds {
public:
    // The ids of `monitors`, in their order.
    std::vector<std::uint32_t> assign(const std::vector<X11Monitor>& monitors);

private:
    std::map<xcb_atom_t, std::uint32_t> ids_;
};

// A monitor's frame in global points as the program sees screens: origin at the bottom
// left of the main monitor, y upwards.
Rect globalFrame(const X11Monitor& monitor, const X11Monitor& main);

}  // namespace platform::x11
