#pragma once

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/imaging/pixel_box.h"
#include "platform/imaging/pixel_pool.h"
#include "platform/x11/desktop/x11_layout.h"

namespace platform::x11 {

class X11Connection;
class X11CaptureWindows;
class X11SharedMemory;
struct X11CaptureExtensions;

// One stream's frame, composed on the server with Render from a monitor's picture (the
// desktop background, then each layer over it, bottom to top, scaled by a picture
// transform), each drawing only where nothing opaque above it hides it.
//
// Frames are composed in depth-32 a8r8g8b8 pictures, the program's own pixel layout: Render
// fills in alpha 255 from sources without alpha, and every drawing leaves the frame opaque,
// so the server's words are the frame's pixels with no pass over them (a server of the other
// byte order has each word turned round). Where the server shares pixmaps with the program
// (MIT-SHM shared pixmaps, a local server), each of the frames' buffers is a shared-memory
// segment that is also a pixmap: the server composes a frame straight into the memory the
// frame's image then lives in, and nothing is fetched. Otherwise the frame is composed into a
// pixmap of the server's and fetched with MIT-SHM GetImage through a segment of two bands,
// one filled by the server while the other is copied into the frame's buffer; without MIT-SHM
// (a remote display, another IPC namespace) the bands come with plain GetImage, and that is
// said once on standard error.
//
// A frame may be made again only in parts (boxes of the frame's pixels): those are composed
// (and fetched), and the rest comes from the frame before. Such a frame carries a
// FrameChange naming the frame before and the parts, so that those who show it need not
// compare.
//
// compose() and fetch() send requests on the main thread, one after the other; collect()
// waits for the server and may run on any thread (xcb is thread-safe). One frame at a time:
// the buffers are reused.
class X11StreamComposer {
public:
    X11StreamComposer(X11Connection& connection, const X11CaptureExtensions& extensions, int width,
                      int height);
    X11StreamComposer(const X11StreamComposer&) = delete;
    X11StreamComposer& operator=(const X11StreamComposer&) = delete;
    ~X11StreamComposer();

    // False when the server refused the pixmap or the segment.
    bool valid() const { return valid_; }
    // Every frame's buffer is still held (the newest, the one shown, and one before them not
    // let go yet): a frame collected now would take one more screen-sized buffer. Main
    // thread, while no fetch is on its way.
    bool framesHeld() const;
    // The screen-sized buffers made so far.
    int buffersMade() const { return buffersMade_ + frames_.buffersAllocated(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Frames are composed straight into the program's memory.
    bool composesInPlace() const { return !targets_.empty(); }

    // A frame on its way: the parts it brings (all of it when absent), the buffer it is
    // made in, and the requests still to be answered: the bands' pieces of the frame still
    // to ask for, or the round trip after a composition in place.
    struct Pending {
        std::optional<std::vector<PixelBox>> parts;
        PixelPool::Buffer buffer;
        std::vector<PixelBox> pieces;  // each fits one band
        std::size_t asked = 0;
        unsigned int sequences[2]{};  // of the two bands' requests, or the round trip's
    };

    // The monitor's rectangle of the screen, as the windows show it now; only the parts
    // when given.
    void compose(const PixelRect& monitor, const X11CaptureWindows& windows,
                 const std::vector<PixelBox>* parts = nullptr);
    // The frame just composed, with the same parts.
    Pending fetch(std::optional<std::vector<PixelBox>> parts = std::nullopt);
    // The frame as an image; null when the server failed, or when parts were made and there
    // is no frame before to take the rest from (none after a failure).
    ImageRef collect(Pending pending);

private:
    // A buffer of the frames that is a pixmap on the server too.
    struct Target {
        std::shared_ptr<X11SharedMemory> memory;
        xcb_pixmap_t pixmap = XCB_NONE;
        xcb_render_picture_t picture = XCB_NONE;
        bool used = false;  // holds an earlier frame
    };
    struct Draw;

    // A buffer in place, made when none is free; empty when the server or the system refuses.
    std::optional<Target> makeTarget();
    void releaseTarget(const Target& t);
    // The buffer the next frame is composed into; none when it cannot be had.
    Target* takeTarget();

    // The part of the frame a layer at x, y of width x height root pixels covers, and the
    // part of that it covers with its own pixels alone.
    Draw layerDraw(xcb_render_picture_t source, int x, int y, int width, int height, const PixelRect& monitor,
                   std::uint8_t op, bool opaque) const;
    void draw(const Draw& d, xcb_render_picture_t onto, const PixelRect& monitor);
    // Asks for the next of the pending frame's pieces, into the band it takes turns with.
    void requestPiece(Pending& pending);
    // Brings a buffer up to the last frame outside `parts`; false without a last frame.
    bool startFromLast(std::uint8_t* bytes, bool reused, const std::vector<PixelBox>& parts);

    X11Connection& connection_;
    xcb_connection_t* c_;
    xcb_window_t root_;
    int width_;
    int height_;
    bool valid_ = false;
    xcb_render_pictformat_t format_;  // a8r8g8b8 of depth 32, the frame's pixels
    bool swap_ = false;               // the server's pixels in the other byte order
    std::size_t size_ = 0;            // bytes of a frame

    // Composing in place: the frames' buffers (a frame is shown, kept as the last one and
    // queued meanwhile), and the one composed into last.
    std::vector<Target> targets_;
    Target* composed_ = nullptr;
    int buffersMade_ = 0;

    // Otherwise: the server's pixmap, the bands' segment (none: plain GetImage) and the
    // frames' buffers.
    xcb_pixmap_t pixmap_ = XCB_NONE;
    xcb_render_picture_t picture_ = XCB_NONE;
    std::shared_ptr<X11SharedMemory> bands_;
    std::size_t band_ = 0;  // bytes of each of the segment's two bands
    PixelPool frames_;

    // collect()'s side.
    ImageRef last_;
    std::uint64_t lastNumber_ = 0;
    // Recent frames, newest last: the number and the parts made again (absent: all).
    struct RecentFrame {
        std::uint64_t number = 0;
        std::optional<std::vector<PixelBox>> parts;
    };
    std::vector<RecentFrame> recentFrames_;
    // Which frame each buffer kept for reuse holds: its first byte and the frame's number.
    std::vector<std::pair<const std::uint8_t*, std::uint64_t>> framesInBuffers_;
};

}  // namespace platform::x11
