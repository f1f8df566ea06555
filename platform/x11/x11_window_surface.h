#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/image.h"

namespace platform::x11 {

class X11Connection;

// Puts pictures into one X window. The pixels go through a shared-memory segment (MIT-SHM)
// when the server offers it and can attach one of this process's segments (a local
// server); otherwise through plain PutImage requests, cut into pieces the server accepts.
// A picture equal to the one shown last is not sent again.
class X11WindowSurface {
public:
    X11WindowSurface(X11Connection& connection, xcb_window_t window);
    ~X11WindowSurface();
    X11WindowSurface(const X11WindowSurface&) = delete;
    X11WindowSurface& operator=(const X11WindowSurface&) = delete;

    // Shows `image` (premultiplied RGBA, laid over black) at the window's top-left corner.
    void present(const Image& image);
    // The next picture is sent even when it equals the last one (the window was exposed).
    void invalidate() { shown_.clear(); }
    bool usesSharedMemory() const { return segment_ != 0; }

private:
    bool attachSegment(std::size_t bytes);
    void releaseSegment();
    void waitForServerRead();
    void convert(const Image& image, std::uint8_t* out) const;
    void putPlain(const std::uint8_t* pixels, int width, int height);

    X11Connection& connection_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::uint8_t depth_ = 24;
    int redShift_ = 16, greenShift_ = 8, blueShift_ = 0;
    bool sharedMemoryOffered_ = false;
    xcb_shm_seg_t segment_ = 0;
    int segmentId_ = -1;
    std::uint8_t* segmentBytes_ = nullptr;
    std::size_t segmentSize_ = 0;
    bool serverReading_ = false;  // a put from the segment may not have been read yet
    std::vector<std::uint8_t> shown_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace platform::x11
