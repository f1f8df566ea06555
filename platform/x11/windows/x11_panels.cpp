#include "platform/x11/windows/x11_panels.h"

#include <algorithm>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"

namespace platform::x11 {

namespace {

constexpr std::uint32_t kFollowedEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, const std::vector<xcb_window_t>& parents) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(parents.size());
    for (const xcb_window_t w : parents) cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> out;
    for (const auto cookie : cookies) {
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        out.insert(out.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    return out;
}

}  // namespace

X11Panels::X11Panels(X11Connection& connection) : connection_(connection) {
    connection_.internAtoms({"_NET_CLIENT_LIST", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT",
                             "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
    // Maps of top-level windows: a panel that comes.
    connection_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

std::vector<xcb_window_t> X11Panels::candidates() {
    xcb_connection_t* c = connection_.xcb();
    std::vector<xcb_window_t> out =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_CLIENT_LIST"))
            .values(XCB_ATOM_WINDOW)
            .value_or(std::vector<xcb_window_t>{});
    // Three levels down: IceWM keeps its taskbar in a frame inside a frame.
    std::vector<xcb_window_t> level{connection_.root()};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        level = childrenOf(c, level);
        out.insert(out.end(), level.begin(), level.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<Strut> X11Panels::read(const std::vector<PixelRect>& monitors, int rootWidth, int rootHeight) {
    xcb_connection_t* c = connection_.xcb();
    const std::vector<xcb_window_t> windows = candidates();
    // All requests first, then the answers: one round trip for every window together.
    std::vector<PropertyRequest> partial, whole, types;
    partial.reserve(windows.size());
    whole.reserve(windows.size());
    types.reserve(windows.size());
    for (const xcb_window_t w : windows) {
        partial.emplace_back(connection_, w, connection_.atom("_NET_WM_STRUT_PARTIAL"), 12);
        whole.emplace_back(connection_, w, connection_.atom("_NET_WM_STRUT"), 4);
        types.emplace_back(connection_, w, connection_.atom("_NET_WM_WINDOW_TYPE"), 16);
    }
    struct Panel {
        xcb_window_t window;
        std::optional<std::vector<std::uint32_t>> strut;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t place;
    };
    std::vector<Panel> panels;
    const xcb_atom_t dock = connection_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto strut = partial[i].get().values(XCB_ATOM_CARDINAL);
        auto fallback = whole[i].get().values(XCB_ATOM_CARDINAL);
        if (!strut || strut->size() < 12) strut = fallback;
        if (strut && strut->size() < 4) strut.reset();
        const auto type = types[i].get().values(XCB_ATOM_ATOM);
        const bool isDock = type && std::find(type->begin(), type->end(), dock) != type->end();
        if (!strut && !isDock) continue;
        const xcb_window_t w = windows[i];
        panels.push_back(Panel{w, std::move(strut), xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                               xcb_translate_coordinates(c, w, connection_.root(), 0, 0)});
    }

    std::vector<Strut> out;
    std::set<xcb_window_t> followed;
    for (Panel& panel : panels) {
        XcbPtr<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, panel.attributes, nullptr));
        XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, panel.geometry, nullptr));
        XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(c, panel.place, nullptr));
        if (!a || !g || !t) continue;  // gone meanwhile
        followed.insert(panel.window);
        // Added to what this connection already asks of the window (the tray follows its
        // host's window too).
        if ((a->your_event_mask & kFollowedEvents) != kFollowedEvents) {
            const std::uint32_t mask = a->your_event_mask | kFollowedEvents;
            xcb_change_window_attributes(c, panel.window, XCB_CW_EVENT_MASK, &mask);
        }
        // A panel reserves its strip while it is shown.
        if (a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (panel.strut) {
            for (const Strut& s : strutsFrom(*panel.strut, rootWidth, rootHeight)) out.push_back(s);
            continue;
        }
        // A dock that sets no strut (trayer by default) still stands where nothing else
        // should: along a side, over the windows. It counts as reserving the strip it covers,
        // as the window manager would have it reserve if it asked; otherwise the tray at a
        // screen's corner would lie inside the visible frame and under the program's strip.
        const PixelRect place{t->dst_x, t->dst_y, g->width, g->height};
        if (const auto strip = strutOfDock(place, monitors, rootWidth, rootHeight)) out.push_back(*strip);
    }
    followed_ = std::move(followed);
    // The selections go out now: a panel that moves before the loop flushes is told of.
    connection_.flush();
    return out;
}

bool X11Panels::changedBy(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return followed_.contains(e.window) && (e.atom == connection_.atom("_NET_WM_STRUT_PARTIAL") ||
                                                    e.atom == connection_.atom("_NET_WM_STRUT") ||
                                                    e.atom == connection_.atom("_NET_WM_WINDOW_TYPE"));
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            return followed_.contains(e.window);
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            // A top-level window that the window manager handles may be a new panel.
            return followed_.contains(e.window) || (e.event == connection_.root() && !e.override_redirect);
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            return followed_.contains(e.window);
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            return followed_.erase(e.window) > 0;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            return followed_.contains(e.window);
        }
        default:
            return false;
    }
}

}  // namespace platform::x11
