#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/imaging/pixel_box.h"
#include "platform/x11/connection/x11_shared_memory.h"

namespace platform::x11 {

class X11Connection;

// Puts pictures into one X window. Only the parts of a picture that changed since the last
// one are sent, through a shared-memory segment (MIT-SHM) when the server offers it and can
// attach one of this process's segments (a local server), otherwise through plain PutImage
// requests, cut into pieces the server accepts.
//
// The window's picture is drawn in the surface's canvas. Where the server takes the
// picture's own words (32-bit pixels with 8-bit components at 16, 8 and 0 in this machine's
// byte order: the usual 24- and 32-bit screens) and shares memory, the canvas lives in a
// segment, and the changed boxes are put straight from it: nothing is copied or converted on
// this side. Otherwise each box is written in the server's pixel format (the root visual's
// components in the bits the server's image format gives a pixel of that depth, rows padded
// as it pads them, in its byte order) a band of rows at a time, into one of two small bands
// that take turns (in the segment, or in memory of its own), so the server reads one while
// the next is written. It keeps no copy of what the window shows: at the size of a screen
// that would be a screen's pixels.
class X11WindowSurface {
public:
    // Each of the two bands holds this many bytes, or one row of the window where that is more.
    static constexpr std::size_t kBandBytes = std::size_t(1) << 20;

    X11WindowSurface(X11Connection& connection, xcb_window_t window, std::size_t bandBytes = kBandBytes);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // The canvas to draw the window's next picture in, width x height pixels, kept from one
    // picture to the next; `fresh` is set when it was made anew (cleared, so the whole
    // picture is to be drawn). It waits until the server has read the last picture put from
    // it. Null when no memory can be had.
    BitmapContext* canvas(int width, int height, bool& fresh);
    // Shows `picture` (premultiplied, laid over black; the canvas, or any other) at the
    // window's top-left corner, where the window shows the last picture presented everywhere
    // outside `changed`.
    void present(const BitmapContext& picture, const std::vector<PixelBox>& changed);
    // The canvas lives in a segment the server reads.
    bool canvasIsShared() const { return canvasMemory_ != nullptr; }
    // Lets go of the canvas (and its segment) once the server has read the last put from it;
    // the next canvas() makes a fresh one.
    void releaseCanvas();
    // The bytes of the canvas kept; none after releaseCanvas().
    std::size_t canvasBytes() const {
        return canvas_ ? canvas_->bytesPerRow() * std::size_t(canvas_->height()) : 0;
    }
    // The next picture is sent whole (the window was exposed or mapped anew).
    void invalidate() { invalid_ = true; }
    bool usesSharedMemory() const { return memory_ != nullptr; }
    // The bytes it holds for sending: its bands.
    std::size_t bandsBytes() const { return memory_ ? memory_->size() : plain_.size(); }

private:
    // Sizes the bands for a window of that width; false when nothing can be sent.
    bool prepareBands(int width);
    bool attachSegment(std::size_t bytes);
    void releaseSegment();
    // Waits until the server has read what was put before `fence` was asked; clears it.
    void waitFor(std::optional<unsigned int>& fence);
    bool usualFormat() const;
    // Converts `count` pixels of a picture's row into the server's format at `out`.
    void convertRun(const std::uint8_t* in, std::uint8_t* out, int count) const;
    std::size_t rowBytes(int width) const;
    // Converts the box of the picture and puts it, a band at a time.
    void send(const BitmapContext& picture, const PixelBox& box);
    // Puts the box straight from the canvas's segment.
    void putFromCanvas(const PixelBox& box);

    X11Connection& connection_;
    xcb_window_t window_;
    std::size_t bandBytes_;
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
    bool sharedMemoryOffered_ = false;
    std::shared_ptr<X11SharedMemory> memory_;
    // The two bands: in the segment, one after the other, else one band in plain_, whose
    // pixels each request takes along.
    std::size_t band_ = 0;
    int nextBand_ = 0;
    // A round trip asked after the last put from each band: once answered, the put was read.
    std::optional<unsigned int> fences_[2];
    std::vector<std::uint8_t> plain_;
    // The canvas, in canvasMemory_ when that is attached, and the round trip asked after the
    // last put from it.
    std::unique_ptr<BitmapContext> canvas_;
    std::shared_ptr<X11SharedMemory> canvasMemory_;
    std::optional<unsigned int> canvasFence_;
    bool invalid_ = true;
    int width_ = 0, height_ = 0;  // of the last picture presented
};

}  // namespace platform::x11
