/*
 * Reads the root's children from a given window upward, then decides raises from that list. The
 * other functions take no server data. overlayNeedsRaise and lowestLockerAbove both treat a
 * viewable override-redirect window of another client that covers the window as a screen locker.
 */
#include "platform/x11/windows/x11_raise_policy.h"

#include <algorithm>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

bool overlaps(const PixelRect& a, const PixelRect& b) {
    // Edges are half-open, so touching rectangles do not overlap. For example, a at x 0 width 100
    // and b at x 100 fail the test 100 < 100.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// The test is inclusive, so a rectangle covers one equal to itself.
bool covers(const PixelRect& outer, const PixelRect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.right() >= inner.right() &&
           outer.bottom() >= inner.bottom();
}

}  // namespace

std::vector<StackedWindow> readStackingFrom(X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    // If `window` is no child of the root, from equals end and the result is empty.
    const xcb_window_t* from = std::find(children, end, window);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    // Every request goes out before any reply is read, so the replies cost one round trip
    // together.
    for (const xcb_window_t* w = from; w != end; ++w) {
        attributes.push_back(xcb_get_window_attributes(c, *w));
        geometries.push_back(xcb_get_geometry(c, *w));
    }
    std::vector<StackedWindow> out;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometries[i], nullptr));
        // A window that went meanwhile lies over nothing.
        if (!a || !g) continue;
        // A border counts on both sides: a 100x50 window with border 1 gives 102x52.
        const int border = 2 * g->border_width;
        // i indexes the cookies, which run parallel to from, so skipping a vanished window does
        // not shift the ids.
        out.push_back(StackedWindow{from[i], a->map_state == XCB_MAP_STATE_VIEWABLE,
                                    a->override_redirect != 0, a->_class == XCB_WINDOW_CLASS_INPUT_ONLY,
                                    PixelRect{g->x, g->y, g->width + border, g->height + border}});
    }
    return out;
}

namespace {

bool isLockerOver(const StackedWindow& w, const StackedWindow& window,
                  const std::function<bool(xcb_window_t)>& ours) {
    return w.viewable && w.overrideRedirect && !ours(w.id) && covers(w.bounds, window.bounds);
}

std::vector<StackedWindow>::const_iterator findIn(const std::vector<StackedWindow>& stacking,
                                                  xcb_window_t id) {
    return std::find_if(stacking.begin(), stacking.end(), [&](const StackedWindow& w) { return w.id == id; });
}

}  // namespace

bool overlayNeedsRaise(const std::vector<StackedWindow>& stacking, xcb_window_t overlay,
                       const std::function<bool(xcb_window_t)>& ours) {
    const auto at = findIn(stacking, overlay);
    // An overlay that is absent or unmapped is never raised.
    if (at == stacking.end() || !at->viewable) return false;
    bool covered = false;
    for (auto w = at + 1; w != stacking.end(); ++w) {
        if (!w->viewable || ours(w->id)) continue;
        // A locker anywhere above ends the check, even if a lower window already overlapped the
        // overlay.
        if (isLockerOver(*w, *at, ours)) return false;
        // Input-only windows draw nothing, so they cannot hide the overlay.
        covered = covered || (!w->inputOnly && overlaps(w->bounds, at->bounds));
    }
    return covered;
}

std::optional<xcb_window_t> lowestLockerAbove(const std::vector<StackedWindow>& stacking, xcb_window_t window,
                                              const std::function<bool(xcb_window_t)>& ours) {
    const auto at = findIn(stacking, window);
    if (at == stacking.end()) return std::nullopt;
    for (auto w = at + 1; w != stacking.end(); ++w)
        if (isLockerOver(*w, *at, ours)) return w->id;
    return std::nullopt;
}

}  // namespace platform::x11
