#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/imaging/pixel_box.h"

namespace platform::x11 {

class X11Connection;

// Puts pictures into one X window. The pixels go through a shared-memory segment (MIT-SHM)
// when the server offers it and can attach one of this process's segments (a local
// server); otherwise through plain PutImage requests, cut into pieces the server accepts.
// It keeps what it sent in the server's pixel format (the root visual's components in the
// bits the server's image format gives a pixel of that depth, rows padded as it pads them, in
// its byte order; in the segment, or in memory of its own): only the parts of a picture that
// differ from what the window shows are sent.
class X11WindowSurface {
public:
    X11WindowSurface(X11Connection& connection, xcb_window_t window);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // Shows `picture` (premultiplied RGBA, laid over black) at the window's top-left corner,
    // where the window shows the last picture presented everywhere outside `changed`.
    void present(const BitmapContext& picture, const std::vector<PixelBox>& changed);
    // The next picture is sent whole (the window was exposed or mapped anew).
    void invalidate() { invalid_ = true; }
    bool usesSharedMemory() const { return segment_ != 0; }

private:
    bool prepareShown(int width, int height);
    bool attachSegment(std::size_t bytes);
    void releaseSegment();
    void waitForServerRead();
    bool usualFormat() const;
    // Converts `count` pixels of a picture's row into the server's format at `out`; true when
    // any of them changed.
    bool convertRun(const std::uint8_t* in, std::uint8_t* out, int count) const;
    std::optional<PixelBox> convertChanged(const BitmapContext& picture, const PixelBox& box, bool force);
    void put(const PixelBox& box);

    X11Connection& connection_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::uint8_t depth_ = 24;
    // The server's format: components (shift and width in bits) of a pixel word, the bytes a
    // pixel takes (1 to 4), the bits a row is padded to, the order of a word's bytes.
    struct Component {
        int shift = 0, bits = 8;
    };
    Component red_{16}, green_{8}, blue_{0};
    int bytesPerPixel_ = 4;
    int scanlinePad_ = 32;
    bool lsbFirst_ = true;
    std::size_t rowBytes_ = 0;  // of what the window shows
    bool sharedMemoryOffered_ = false;
    xcb_shm_seg_t segment_ = 0;
    int segmentId_ = -1;
    std::uint8_t* segmentBytes_ = nullptr;
    std::size_t segmentSize_ = 0;
    bool serverReading_ = false;  // a put from the segment may not have been read yet
    bool invalid_ = true;
    // What the window shows, width_ x height_ pixels of the server's format: the segment's
    // bytes, or plain_ without one.
    int width_ = 0, height_ = 0;
    std::uint8_t* shown_ = nullptr;
    std::vector<std::uint8_t> plain_;
};

}  // namespace platform::x11
