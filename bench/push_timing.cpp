// Times pushes against the left edge of the screen as a hand makes them, on the X server named
// by DISPLAY: from the moment the pointer reaches the edge to the map of a screen-sized
// override-redirect window (the overlay) and to the first change of the pixels along the edge
// as the root shows them (the strip's first pixels). Between pushes the pointer goes back to
// the middle and the overlay is let go in. For bench/push_timing.sh; a figure, not a test.
//
//   push_timing [PUSHES]      prints one line a push: "push N: map M ms, pixels P ms"
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Desktop {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    int width = 0;
    int height = 0;
    std::set<xcb_window_t> overlays;  // screen-sized override-redirect windows now mapped
    std::optional<Clock::time_point> mappedAt;

    bool isOverlay(xcb_window_t w) const {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        const bool yes = a && g && a->override_redirect && g->width == width && g->height == height;
        std::free(a);
        std::free(g);
        return yes;
    }

    void readEvents() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const auto type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->override_redirect && isOverlay(m->window)) {
                    overlays.insert(m->window);
                    if (!mappedAt) mappedAt = Clock::now();
                }
            } else if (type == XCB_UNMAP_NOTIFY) {
                overlays.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window);
            } else if (type == XCB_DESTROY_NOTIFY) {
                overlays.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            }
            std::free(e);
        }
    }

    // The root's pixels in a column along the left edge, the middle half of its height.
    std::vector<std::uint8_t> edgePixels() const {
        std::vector<std::uint8_t> bytes;
        xcb_get_image_reply_t* r =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, std::int16_t(height / 4),
                                              8, std::uint16_t(height / 2), ~0u),
                                nullptr);
        if (r) {
            const std::uint8_t* d = xcb_get_image_data(r);
            bytes.assign(d, d + xcb_get_image_data_length(r));
        }
        std::free(r);
        return bytes;
    }

    int pointerX() const {
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const int x = p ? p->root_x : -1;
        std::free(p);
        return x;
    }

    void warpTo(int x, int y) {
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
        xcb_flush(c);
    }
    void warpBy(int dx) {
        xcb_warp_pointer(c, XCB_NONE, XCB_NONE, 0, 0, 0, 0, std::int16_t(dx), 0);
        xcb_flush(c);
    }
};

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One push: from the middle of the left half in steps of 40 pixels every 10 ms, until the
// edge's pixels change or 5 s have passed. False when nothing showed.
bool push(Desktop& d, int n) {
    d.warpTo(d.width / 2, d.height / 2);
    // Let a strip still out go in, and the program settle.
    for (int i = 0; i < 500 && (d.readEvents(), !d.overlays.empty()); ++i) pause(10);
    pause(1500);
    d.readEvents();
    d.mappedAt.reset();
    const std::vector<std::uint8_t> before = d.edgePixels();
    d.warpTo(400, d.height / 2);
    std::optional<Clock::time_point> atEdge;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextStep = start;
    while (Clock::now() < start + std::chrono::seconds(5)) {
        if (Clock::now() >= nextStep) {
            d.warpBy(-40);
            nextStep += std::chrono::milliseconds(10);
        }
        if (!atEdge && d.pointerX() == 0) atEdge = Clock::now();
        d.readEvents();
        if (atEdge && d.edgePixels() != before) {
            const Clock::time_point shown = Clock::now();
            std::printf("push %d: map %.1f ms, pixels %.1f ms\n", n,
                        d.mappedAt ? msSince(*atEdge, *d.mappedAt) : -1.0, msSince(*atEdge, shown));
            std::fflush(stdout);
            return true;
        }
        pause(1);
    }
    std::printf("push %d: nothing showed in 5 s\n", n);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int pushes = argc > 1 ? std::atoi(argv[1]) : 4;
    Desktop d;
    d.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d.c)) {
        std::fputs("push_timing: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data;
    d.root = screen->root;
    d.width = screen->width_in_pixels;
    d.height = screen->height_in_pixels;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.c, d.root, XCB_CW_EVENT_MASK, &mask);
    bool all = true;
    for (int n = 1; n <= pushes; ++n) all = push(d, n) && all;
    d.warpTo(d.width / 2, d.height / 2);
    xcb_disconnect(d.c);
    return all ? 0 : 1;
}
