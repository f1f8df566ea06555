#include "tests/platform/x11/x11_capture_fixture.h"

#include "platform/x11/x11_reply.h"

namespace vantorel::testing {

using platform::x11::XcbPtr;

RootRect rootRect(platform::x11::X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr));
    if (!g || !t) return {};
    return RootRect{t->dst_x, t->dst_y, g->width, g->height};
}

bool isViewable(platform::x11::X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

pid_t solidXterm(X11Session& session, const std::string& cls, const std::string& colour,
                 const std::string& geometry) {
    return session.spawn({"xterm", "-class", cls, "-name", cls, "-T", cls, "-bg", colour, "-fg", colour,
                          "-cr", colour, "-bd", colour, "-b", "0", "-geometry", geometry});
}

}  // namespace vantorel::testing
