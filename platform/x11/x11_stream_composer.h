#pragma once

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "platform/imaging/image.h"
#include "platform/imaging/pixel_pool.h"
#include "platform/x11/x11_layout.h"

namespace platform::x11 {

class X11Connection;
class X11CaptureWindows;
struct X11CaptureExtensions;

// One stream's frame on the server: a pixmap of the configured size that a monitor's
// picture is composed into with Render (the desktop background, then each layer over it,
// bottom to top, scaled by a picture transform), and a shared-memory segment that MIT-SHM
// copies it into.
//
// compose() and fetch() send requests on the main thread; collect() waits for the copy
// and may run on any thread (xcb is thread-safe). One fetch at a time: the segment and the
// frames' buffers are reused.
class X11StreamComposer {
public:
    X11StreamComposer(X11Connection& connection, const X11CaptureExtensions& extensions, int width,
                      int height);
    X11StreamComposer(const X11StreamComposer&) = delete;
    X11StreamComposer& operator=(const X11StreamComposer&) = delete;
    ~X11StreamComposer();

    // False when the server refused the pixmap or the segment.
    bool valid() const { return valid_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The monitor's rectangle of the screen, as the windows show it now.
    void compose(const PixelRect& monitor, const X11CaptureWindows& windows);
    xcb_shm_get_image_cookie_t fetch();
    // The fetched picture as an image; null when the server failed.
    ImageRef collect(xcb_shm_get_image_cookie_t cookie);

private:
    void composeLayer(xcb_render_picture_t source, int x, int y, int width, int height,
                      const PixelRect& monitor, std::uint8_t op);

    xcb_connection_t* c_;
    int width_;
    int height_;
    bool valid_ = false;
    xcb_pixmap_t pixmap_ = XCB_NONE;
    xcb_render_picture_t picture_ = XCB_NONE;
    xcb_shm_seg_t segment_ = XCB_NONE;
    int shmId_ = -1;
    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
    // The frames' pixels: a frame is shown, kept as the last one and queued meanwhile.
    PixelPool frames_{3};
};

}  // namespace platform::x11
