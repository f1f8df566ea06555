#include "platform/x11/x11_stream_composer.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/x11/x11_capture_extensions.h"
#include "platform/x11/x11_capture_windows.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(std::lround(v * 65536.0)); }

constexpr char kNearest[] = "nearest";
constexpr char kBilinear[] = "bilinear";

}  // namespace

X11StreamComposer::X11StreamComposer(X11Connection& connection, const X11CaptureExtensions& extensions,
                                     int width, int height)
    : c_(connection.xcb()), width_(width), height_(height) {
    constexpr int kLargest = std::numeric_limits<std::int16_t>::max();
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest || !extensions.canStream()) return;

    size_ = std::size_t(width) * std::size_t(height) * 4;
    shmId_ = ::shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
    if (shmId_ < 0) return;
    void* memory = ::shmat(shmId_, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    segment_ = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> refused(
        xcb_request_check(c_, xcb_shm_attach_checked(c_, segment_, shmId_, 0)));
    // Marked for removal at once: the segment goes when both sides let go, also after a crash.
    ::shmctl(shmId_, IPC_RMID, nullptr);
    if (refused) {
        segment_ = XCB_NONE;
        return;
    }

    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 24, pixmap_, connection.root(), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    picture_ = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> noPicture(xcb_request_check(
        c_, xcb_render_create_picture_checked(c_, picture_, pixmap_, extensions.rgb24Format, 0, nullptr)));
    valid_ = noPicture == nullptr;
}

X11StreamComposer::~X11StreamComposer() {
    if (picture_ != XCB_NONE) xcb_render_free_picture(c_, picture_);
    if (pixmap_ != XCB_NONE) xcb_free_pixmap(c_, pixmap_);
    if (segment_ != XCB_NONE) xcb_shm_detach(c_, segment_);
    xcb_flush(c_);
    if (memory_ != nullptr) ::shmdt(memory_);
}

void X11StreamComposer::composeLayer(xcb_render_picture_t source, int x, int y, int width, int height,
                                     const PixelRect& monitor, std::uint8_t op) {
    const int lx = x - monitor.x;
    const int ly = y - monitor.y;
    const bool scaled = monitor.width != width_ || monitor.height != height_;
    const double sx = double(monitor.width) / width_;
    const double sy = double(monitor.height) / height_;
    // The part of the frame the layer covers.
    const int x0 = std::max(0, scaled ? int(std::floor(lx / sx)) : lx);
    const int y0 = std::max(0, scaled ? int(std::floor(ly / sy)) : ly);
    const int x1 = std::min(width_, scaled ? int(std::ceil((lx + width) / sx)) : lx + width);
    const int y1 = std::min(height_, scaled ? int(std::ceil((ly + height) / sy)) : ly + height);
    if (x1 <= x0 || y1 <= y0) return;

    // Pictures are shared by the streams: each sets its own transform before it draws.
    xcb_render_transform_t t{};
    t.matrix33 = fixed(1);
    if (scaled) {
        // Frame pixel (u, v) shows the layer's point (sx u - lx, sy v - ly).
        t.matrix11 = fixed(sx);
        t.matrix13 = fixed(-lx);
        t.matrix22 = fixed(sy);
        t.matrix23 = fixed(-ly);
        xcb_render_set_picture_transform(c_, source, t);
        xcb_render_set_picture_filter(c_, source, sizeof kBilinear - 1, kBilinear, 0, nullptr);
        xcb_render_composite(c_, op, source, XCB_NONE, picture_, std::int16_t(x0), std::int16_t(y0), 0, 0,
                             std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0),
                             std::uint16_t(y1 - y0));
    } else {
        t.matrix11 = fixed(1);
        t.matrix22 = fixed(1);
        xcb_render_set_picture_transform(c_, source, t);
        xcb_render_set_picture_filter(c_, source, sizeof kNearest - 1, kNearest, 0, nullptr);
        xcb_render_composite(c_, op, source, XCB_NONE, picture_, std::int16_t(x0 - lx), std::int16_t(y0 - ly),
                             0, 0, std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0),
                             std::uint16_t(y1 - y0));
    }
}

void X11StreamComposer::compose(const PixelRect& monitor, const X11CaptureWindows& windows) {
    if (!valid_) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const int screenWidth = screen->width_in_pixels;
    const int screenHeight = screen->height_in_pixels;
    if (!windows.composited()) {
        composeLayer(windows.screenPicture(), 0, 0, screenWidth, screenHeight, monitor,
                     XCB_RENDER_PICT_OP_SRC);
        return;
    }
    const xcb_render_color_t black{0, 0, 0, 0xffff};
    const xcb_rectangle_t all{0, 0, std::uint16_t(width_), std::uint16_t(height_)};
    xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, picture_, black, 1, &all);
    if (windows.background() != XCB_NONE)
        composeLayer(windows.background(), 0, 0, screenWidth, screenHeight, monitor, XCB_RENDER_PICT_OP_SRC);
    for (const auto& layer : windows.layers())
        composeLayer(layer.picture, layer.x, layer.y, layer.width, layer.height, monitor,
                     XCB_RENDER_PICT_OP_OVER);
}

xcb_shm_get_image_cookie_t X11StreamComposer::fetch() {
    const auto cookie = xcb_shm_get_image(c_, pixmap_, 0, 0, std::uint16_t(width_), std::uint16_t(height_),
                                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
    xcb_flush(c_);
    return cookie;
}

ImageRef X11StreamComposer::collect(xcb_shm_get_image_cookie_t cookie) {
    XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c_, cookie, nullptr));
    if (!reply || !valid_) return nullptr;
    PixelPool::Buffer buffer = frames_.take(size_);
    if (!buffer.bytes) return nullptr;
    // The server wrote x8r8g8b8 words in this machine's byte order (it is local: the memory is
    // shared); on a little-endian machine B, G, R, X become R, G, B, opaque.
    const auto* from = reinterpret_cast<const std::uint32_t*>(memory_);
    auto* to = reinterpret_cast<std::uint32_t*>(buffer.bytes);
    const std::size_t count = size_ / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = from[i];
        to[i] = (p & 0x0000ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16) | 0xff000000u;
    }
    // Every pixel is opaque: drawn over something, it replaces what is there.
    return Image::view(std::move(buffer.storage), 0, width_, height_, std::size_t(width_) * 4,
                       Rect{0, 0, double(width_), double(height_)}, true);
}

}  // namespace platform::x11
