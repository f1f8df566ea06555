#pragma once

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/imaging/pixel_box.h"
#include "platform/imaging/pixel_pool.h"
#include "platform/x11/x11_layout.h"

namespace platform::x11 {

class X11Connection;
class X11CaptureWindows;
struct X11CaptureExtensions;

// One stream's frame on the server: a pixmap of the configured size that a monitor's
// picture is composed into with Render (the desktop background, then each layer over it,
// bottom to top, scaled by a picture transform), fetched with MIT-SHM through a segment of
// two bands, one filled by the server while the other is converted. Where the server has no
// MIT-SHM or refuses the segment (a remote display, another IPC namespace) the bands come
// with plain GetImage, and that is said once on standard error.
//
// A frame may be made again only in parts (boxes of the frame's pixels): those are composed
// and fetched, and the rest comes from the frame before. Such a frame carries a FrameChange
// naming the frame before and the parts, so that those who show it need not compare.
//
// compose() and fetch() send requests on the main thread; collect() waits for the copies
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
    // Both frames' buffers are still held (the one shown, and the one before it, not let go
    // yet): a frame collected now would take a third screen-sized buffer. Main thread, while
    // no fetch is on its way.
    bool framesHeld() const { return frames_.allHeld(size_); }
    int width() const { return width_; }
    int height() const { return height_; }

    // A fetch on its way: the parts of the frame it brings (all of it when absent) and
    // the rows of them still to ask for.
    struct Pending {
        std::optional<std::vector<PixelBox>> parts;
        std::vector<PixelBox> pieces;  // each fits one band
        std::size_t asked = 0;
        unsigned int sequences[2]{};  // of the two bands' requests
    };

    // The monitor's rectangle of the screen, as the windows show it now; only the parts
    // when given.
    void compose(const PixelRect& monitor, const X11CaptureWindows& windows,
                 const std::vector<PixelBox>* parts = nullptr);
    Pending fetch(std::optional<std::vector<PixelBox>> parts = std::nullopt);
    // The fetched picture as an image; null when the server failed, or when parts were
    // fetched and there is no frame before to take the rest from (none after a failure).
    ImageRef collect(Pending pending);

private:
    void composeLayer(xcb_render_picture_t source, int x, int y, int width, int height,
                      const PixelRect& monitor, std::uint8_t op);
    // Attaches a segment of two bands; false when the server or the system refuses it.
    bool attachSegment();
    void ask(Pending& pending);
    // Brings a fresh buffer up to the last frame outside `parts`; false without a last frame.
    bool startFromLast(std::uint8_t* bytes, bool reused, const std::vector<PixelBox>& parts);

    X11Connection& connection_;
    xcb_connection_t* c_;
    int width_;
    int height_;
    bool valid_ = false;
    xcb_pixmap_t pixmap_ = XCB_NONE;
    xcb_render_picture_t picture_ = XCB_NONE;
    bool clipped_ = false;
    xcb_shm_seg_t segment_ = XCB_NONE;  // none: plain GetImage
    bool swap_ = false;                 // the server's pixels in the other byte order
    int shmId_ = -1;
    std::uint8_t* memory_ = nullptr;
    std::size_t band_ = 0;  // bytes of each of the segment's two bands
    std::size_t size_ = 0;  // bytes of a frame

    // collect()'s side. The frames' pixels: the one shown (and kept as the last one) and the
    // one made next.
    PixelPool frames_{2};
    ImageRef last_;
    std::uint64_t lastNumber_ = 0;
    // Recent frames, newest last: the number and the parts made again (absent: all).
    struct Made {
        std::uint64_t number = 0;
        std::optional<std::vector<PixelBox>> parts;
    };
    std::vector<Made> made_;
    // Which frame each kept buffer holds.
    std::vector<std::pair<const std::uint8_t*, std::uint64_t>> holds_;
};

}  // namespace platform::x11
