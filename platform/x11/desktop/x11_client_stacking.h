#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace platform::x11 {

class X11Connection;

// The window manager's clients front to back, as the server stacks them. The server's own
// order is the one to go by: QueryTree of the root lists its children bottom to top, and a
// child is a client or holds one (its frame, with a reparenting window manager). The EWMH
// lists are not trusted for the order (some window managers keep no _NET_CLIENT_LIST_STACKING,
// some keep it top first); they only say which windows are clients: those listed in
// _NET_CLIENT_LIST or _NET_CLIENT_LIST_STACKING, or, where neither list exists, those with a
// WM_STATE that is not withdrawn. A listed client not found within a child's first few levels
// (nested deeper than any frame) comes last, in the list's order.
//
// One QueryTree of the root, read with the lists in one round trip, then one more round trip
// for each level of frames the clients are looked for in.
//
// Absent when the tree cannot be read (the connection broke) or nothing says a window
// manager runs: no _NET_SUPPORTING_WM_CHECK, no list, and no window with WM_STATE.
std::optional<std::vector<xcb_window_t>> readClientStacking(X11Connection& connection);

}  // namespace platform::x11
