/*
 * Reads the server's state directly over a connection, so tests can compare captured frames with
 * it. It covers a window's rectangle in root coordinates and its map state, the root's pixels, a
 * count of mismatched pixels in a box, and a one-colour xterm. Each query sends its request and
 * blocks on the reply, and gives an empty result when no reply comes back.
 */
#include "tests/platform/x11/x11_capture_fixture.h"

#include "platform/x11/connection/x11_reply.h"

namespace vantorel::testing {

using platform::x11::XcbPtr;

RootRect rootRect(platform::x11::X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The geometry reply's x and y are relative to the parent, so the position comes from
    // translating the window's origin into root coordinates.
    XcbPtr<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr));
    // A missing reply, as for a destroyed window, gives an all-zero rectangle.
    if (!g || !t) return {};
    return RootRect{t->dst_x, t->dst_y, g->width, g->height};
}

bool isViewable(platform::x11::X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<platform::Rgba8> screenPixels(platform::x11::X11Connection& connection, int width, int height) {
    xcb_connection_t* c = connection.xcb();
    XcbPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), 0, 0,
                                          std::uint16_t(width), std::uint16_t(height), ~0u),
                            nullptr));
    std::vector<platform::Rgba8> out;
    // Each pixel is read as four bytes, so at 640 x 480 the data must hold at least 1228800 bytes;
    // anything shorter gives an empty vector.
    if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) return out;
    const std::uint8_t* p = xcb_get_image_data(image.get());
    // Bytes are taken as B, G, R and an ignored fourth, so {10, 20, 30, x} becomes Rgba8{30, 20,
    // 10, 255}.
    for (int i = 0; i < width * height; ++i, p += 4) out.push_back(platform::Rgba8{p[2], p[1], p[0], 255});
    return out;
}

int differingPixels(const platform::Image& frame, const std::vector<platform::Rgba8>& screen, int width,
                    const platform::PixelBox& box) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (!(frame.pixel(x, y) == screen[std::size_t(y) * std::size_t(width) + std::size_t(x)])) ++n;
    return n;
}

pid_t solidXterm(X11Session& session, const std::string& cls, const std::string& colour,
                 const std::string& geometry) {
    // Background, text, cursor and border share the colour and the inner border is 0, so the
    // window is one flat block; class, name and title all take `cls`.
    return session.spawn({"xterm", "-class", cls, "-name", cls, "-T", cls, "-bg", colour, "-fg", colour,
                          "-cr", colour, "-bd", colour, "-b", "0", "-geometry", geometry});
}

}  // namespace vantorel::testing
