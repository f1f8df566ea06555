#include "platform/x11/x11_window_surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen, std::uint8_t& depth) {
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen.root_visual) continue;
            depth = d.data->depth;
            return v.data;
        }
    }
    return nullptr;
}

}  // namespace

X11WindowSurface::X11WindowSurface(X11Connection& connection, xcb_window_t window)
    : connection_(connection), window_(window) {
    xcb_connection_t* c = connection_.xcb();
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    if (const xcb_visualtype_t* v = rootVisual(connection_.screen(), depth_)) {
        redShift_ = std::countr_zero(v->red_mask);
        greenShift_ = std::countr_zero(v->green_mask);
        blueShift_ = std::countr_zero(v->blue_mask);
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    sharedMemoryOffered_ = shm != nullptr && shm->present != 0;
}

X11WindowSurface::~X11WindowSurface() {
    releaseSegment();
    if (!connection_.isLost()) xcb_free_gc(connection_.xcb(), gc_);
}

bool X11WindowSurface::attachSegment(std::size_t bytes) {
    if (segment_ != 0 && segmentSize_ >= bytes) return true;
    releaseSegment();
    if (!sharedMemoryOffered_ || connection_.isLost()) return false;
    segmentId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segmentId_ < 0) return false;
    void* at = shmat(segmentId_, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(segmentId_, IPC_RMID, nullptr);
        segmentId_ = -1;
        return false;
    }
    segmentBytes_ = static_cast<std::uint8_t*>(at);
    segmentSize_ = bytes;
    xcb_connection_t* c = connection_.xcb();
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    XcbPtr<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<std::uint32_t>(segmentId_), 0)));
    // Marked for removal now: it goes once both sides have let it go, also if this process dies.
    shmctl(segmentId_, IPC_RMID, nullptr);
    if (error || connection_.isLost()) {
        // A server on another machine cannot reach this memory: plain requests from now on.
        sharedMemoryOffered_ = false;
        shmdt(segmentBytes_);
        segmentBytes_ = nullptr;
        segmentSize_ = 0;
        segmentId_ = -1;
        return false;
    }
    segment_ = seg;
    return true;
}

void X11WindowSurface::releaseSegment() {
    if (segment_ != 0 && !connection_.isLost()) {
        waitForServerRead();
        xcb_shm_detach(connection_.xcb(), segment_);
        xcb_flush(connection_.xcb());
    }
    if (segmentBytes_ != nullptr) shmdt(segmentBytes_);
    segment_ = 0;
    segmentBytes_ = nullptr;
    segmentSize_ = 0;
    segmentId_ = -1;
}

void X11WindowSurface::waitForServerRead() {
    if (!serverReading_) return;
    serverReading_ = false;
    // Requests are handled in order: once this one is answered the put before it is done.
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void X11WindowSurface::convert(const Image& image, std::uint8_t* out) const {
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        auto* dst = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * std::size_t(w) * 4);
        for (int x = 0; x < w; ++x, in += 4) {
            // Premultiplied colour over black is the colour itself.
            dst[x] = (std::uint32_t(in[0]) << redShift_) | (std::uint32_t(in[1]) << greenShift_) |
                     (std::uint32_t(in[2]) << blueShift_);
        }
    }
}

void X11WindowSurface::present(const Image& image) {
    if (connection_.isLost()) return;
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0) return;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    scratch_.resize(bytes);
    convert(image, scratch_.data());
    if (scratch_ == shown_) return;
    shown_ = scratch_;
    xcb_connection_t* c = connection_.xcb();
    if (attachSegment(bytes)) {
        waitForServerRead();
        std::memcpy(segmentBytes_, scratch_.data(), bytes);
        xcb_shm_put_image(c, window_, gc_, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, 0,
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, 0, depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
        serverReading_ = true;
    } else {
        putPlain(scratch_.data(), w, h);
    }
    connection_.flush();
}

void X11WindowSurface::putPlain(const std::uint8_t* pixels, int width, int height) {
    xcb_connection_t* c = connection_.xcb();
    // The longest request the server takes, in bytes, less the request's own header.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const int rowsPerPut = std::max<int>(1, static_cast<int>(limit / rowBytes));
    for (int y = 0; y < height; y += rowsPerPut) {
        const int rows = std::min(rowsPerPut, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                      static_cast<std::uint32_t>(rowBytes * std::size_t(rows)),
                      pixels + rowBytes * std::size_t(y));
    }
}

}  // namespace platform::x11
