/*
 * Puts the program's drawn pictures into one X window. The constructor reads the root visual's
 * depth and colour masks, the server's byte order, the pixmap format for that depth and whether
 * the shared-memory extension is offered. present picks the boxes to send and sends them in one of
 * two ways: straight from a canvas that is itself a shared segment (putFromCanvas), or converted
 * in row bands through a two-band shared segment or plain put-image requests (send). After each
 * shared put, a get-input-focus request's sequence number serves as a fence, and waitFor blocks on
 * its reply before that memory is written again or detached.
 */
#include "platform/x11/windows/x11_window_surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_pixel_words.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

X11WindowSurface::X11WindowSurface(X11Connection& connection, xcb_window_t window, std::size_t bandBytes)
    : connection_(connection), window_(window), bandBytes_(bandBytes) {
    xcb_connection_t* c = connection_.xcb();
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    // Graphics exposures are off, so copying images into the window raises no GraphicsExpose or
    // NoExpose events.
    xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    if (const auto root = connection_.rootVisual()) {
        depth_ = root->depth;
        const xcb_visualtype_t* v = root->type;
        const auto component = [](std::uint32_t mask) {
            // The shift is the mask's trailing zeros and the bits its set bits, at most 8; mask
            // 0xF800 gives shift 11 and 5 bits.
            return Component{std::countr_zero(mask), std::min(8, std::popcount(mask))};
        };
        red_ = component(v->red_mask), green_ = component(v->green_mask), blue_ = component(v->blue_mask);
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // If several formats have the root depth, the last one listed wins; 24 bits per pixel gives 3
    // bytes.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth != depth_) continue;
        bytesPerPixel_ = std::clamp(f.data->bits_per_pixel / 8, 1, 4);
        // The pad is at least 8 bits, so rowBytes never divides by zero.
        scanlinePad_ = std::max<int>(8, f.data->scanline_pad);
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    // This only says the server has the extension; attaching a segment may still fail.
    sharedMemoryOffered_ = shm != nullptr && shm->present != 0;
}

X11WindowSurface::~X11WindowSurface() {
    // When the connection is lost, no request is sent; the memory and objects are only dropped.
    releaseSegment();
    releaseCanvas();
    if (!connection_.isLost()) xcb_free_gc(connection_.xcb(), gc_);
}

bool X11WindowSurface::attachSegment(std::size_t bytes) {
    // A segment that is already big enough is kept; a bigger need replaces it.
    if (memory_ && memory_->size() >= bytes) return true;
    releaseSegment();
    if (!sharedMemoryOffered_ || connection_.isLost()) return false;
    memory_ = X11SharedMemory::attach(connection_.xcb(), bytes);
    // Refused (a server on another machine cannot reach this memory): plain requests from now on.
    if (!memory_) sharedMemoryOffered_ = false;
    return memory_ != nullptr;
}

void X11WindowSurface::releaseSegment() {
    if (memory_ && !connection_.isLost()) {
        // The server must be done reading both bands before it loses the segment.
        waitFor(fences_[0]);
        waitFor(fences_[1]);
        memory_->detach(connection_.xcb());
        xcb_flush(connection_.xcb());
    }
    memory_.reset();
}

void X11WindowSurface::releaseCanvas() {
    if (canvasMemory_ && !connection_.isLost()) {
        waitFor(canvasFence_);
        canvasMemory_->detach(connection_.xcb());
        xcb_flush(connection_.xcb());
    }
    canvasFence_.reset();
    canvasMemory_.reset();
    canvas_.reset();
}

void X11WindowSurface::waitFor(std::optional<unsigned int>& pending) {
    // The fence is cleared even when nothing is waited for, so each fence is waited on at most
    // once.
    const std::optional<unsigned int> fence = std::exchange(pending, std::nullopt);
    if (!fence || connection_.isLost()) return;
    // Requests are handled in order: once this one is answered the put before it is done.
    xcb_connection_t* c = connection_.xcb();
    // The reply is fetched only to block until it arrives; its contents are not used.
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{*fence}, nullptr));
}

namespace {

// More rectangles than this in one picture go as the one rectangle around them.
constexpr std::size_t kMostPuts = 16;

}  // namespace

// Premultiplied pixels over black as the server's pixels: the colour itself, each component
// cut to its bits at its place. In the usual format (32-bit words, 8-bit components at 16,
// 8 and 0) the pixels are the server's words already (the server leaves out the alpha byte).
void X11WindowSurface::convertRun(const std::uint8_t* in, std::uint8_t* out, int count) const {
    if (usualFormat())
        return copyPixelWords(in, out, std::size_t(count),
                              lsbFirst_ != (std::endian::native == std::endian::little));
    const auto place = [](std::uint8_t v, const Component& c) {
        // Keeps a component's top bits: 0xFF with 5 bits at shift 11 becomes 0x1F << 11, which is
        // 0xF800.
        return std::uint32_t(v >> (8 - c.bits)) << c.shift;
    };
    for (int x = 0; x < count; ++x, in += 4, out += bytesPerPixel_) {
        const Rgba8 p = loadPixel(in);
        const std::uint32_t v = place(p.r, red_) | place(p.g, green_) | place(p.b, blue_);
        for (int k = 0; k < bytesPerPixel_; ++k) {
            // With LSB-first order the lowest byte of the pixel value comes first.
            const int byte = lsbFirst_ ? k : bytesPerPixel_ - 1 - k;
            out[k] = std::uint8_t(v >> (8 * byte));
        }
    }
}

BitmapContext* X11WindowSurface::canvas(int width, int height, bool& fresh) {
    // The server's last put from the canvas must be done before the caller draws into it again.
    waitFor(canvasFence_);
    fresh = false;
    // A canvas of the same size is kept and fresh stays false; otherwise fresh tells the caller
    // the canvas's contents are new.
    if (canvas_ && canvas_->width() == width && canvas_->height() == height) return canvas_.get();
    releaseCanvas();
    fresh = true;
    const std::size_t stride = rowBytes(width);
    // The canvas can be a shared segment only if its words need no conversion and its rows have no
    // padding.
    const bool wordsAsTheyAre = usualFormat() && lsbFirst_ == (std::endian::native == std::endian::little) &&
                                stride == std::size_t(width) * 4;
    if (wordsAsTheyAre && width > 0 && height > 0 && sharedMemoryOffered_ && !connection_.isLost()) {
        // The segment itself: its rows are the server's rows of a picture of that width.
        canvasMemory_ = X11SharedMemory::attach(connection_.xcb(), stride * std::size_t(height));
        if (canvasMemory_) {
            // This shared_ptr shares ownership of the segment, so the segment lives as long as the
            // canvas's bytes.
            const std::shared_ptr<std::uint8_t> bytes(canvasMemory_, canvasMemory_->bytes());
            // A new segment comes zeroed from the system: nothing to clear.
            canvas_ = BitmapContext::over(bytes, canvasMemory_->size(), width, height, stride, true);
            if (!canvas_) releaseCanvas();
        }
    }
    // The fallback is an ordinary bitmap, which present then sends through send.
    if (!canvas_) canvas_ = BitmapContext::create(width, height);
    return canvas_.get();
}

bool X11WindowSurface::usualFormat() const {
    return bytesPerPixel_ == 4 && red_.shift == 16 && green_.shift == 8 && blue_.shift == 0 &&
           red_.bits == 8 && green_.bits == 8 && blue_.bits == 8;
}

std::size_t X11WindowSurface::rowBytes(int width) const {
    const std::size_t padBytes = std::size_t(scanlinePad_) / 8;
    // Rounds up to the pad: width 10 at 3 bytes per pixel with a 32-bit pad is 30 bytes, stored as
    // 32.
    return (std::size_t(width) * std::size_t(bytesPerPixel_) + padBytes - 1) / padBytes * padBytes;
}

bool X11WindowSurface::prepareBands(int width) {
    constexpr std::size_t kAlign = 64;
    // A band holds at least one row, rounded up to 64 bytes; the segment holds two, so one can be
    // filled while the server reads the other.
    std::size_t band = (std::max(bandBytes_, rowBytes(width)) + kAlign - 1) / kAlign * kAlign;
    if (attachSegment(2 * band)) {
        plain_ = {};
        // band_ comes from the segment's real size, which may be larger when an earlier segment is
        // kept.
        band_ = memory_->size() / 2;
        return true;
    }
    // Without a segment each piece goes in a request of its own: no longer than the server
    // takes, less the request's own header.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(connection_.xcb())) * 4 - 64;
    band = std::min(band, limit);
    // If one row does not fit in a request, nothing can be sent.
    if (band < rowBytes(width)) return false;
    if (plain_.size() != band) plain_.assign(band, 0);
    band_ = band;
    return true;
}

void X11WindowSurface::present(const BitmapContext& picture, const std::vector<PixelBox>& changed) {
    if (connection_.isLost()) return;
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return;
    // When the surface is invalid or its size has changed, the whole picture is sent and changed
    // is ignored.
    const bool whole = invalid_ || w != width_ || h != height_;
    invalid_ = false;
    width_ = w, height_ = h;
    // The bands are set up only for sends that need converting; a shared canvas already holds the
    // server's pixels.
    const bool fromCanvas = &picture == canvas_.get() && canvasMemory_;
    if (!fromCanvas && !prepareBands(w)) return;
    const PixelBox all{0, 0, w, h};
    std::vector<PixelBox> boxes;
    for (const PixelBox& b : whole ? std::vector<PixelBox>{all} : changed)
        if (const PixelBox part = b.intersect(all); !part.empty()) boxes.push_back(part);
    // Seventeen boxes, for instance, go as the single box that bounds them.
    if (boxes.size() > kMostPuts) {
        PixelBox around;
        for (const PixelBox& b : boxes) around = around.unite(b);
        boxes = {around};
    }
    for (const PixelBox& b : boxes) fromCanvas ? putFromCanvas(b) : send(picture, b);
    // One fence after all the canvas puts guards the canvas for the next call to canvas.
    if (fromCanvas && !boxes.empty()) canvasFence_ = xcb_get_input_focus(connection_.xcb()).sequence;
    if (!boxes.empty()) connection_.flush();
}

void X11WindowSurface::putFromCanvas(const PixelBox& box) {
    const auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    // The source is the whole canvas at offset 0 of the segment; the box picks a sub-rectangle,
    // placed at the same coordinates in the window.
    xcb_shm_put_image(connection_.xcb(), window_, gc_, u16(canvas_->width()), u16(canvas_->height()),
                      u16(box.x0), u16(box.y0), u16(box.x1 - box.x0), u16(box.y1 - box.y0),
                      static_cast<std::int16_t>(box.x0), static_cast<std::int16_t>(box.y0), depth_,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, canvasMemory_->segment(), 0);
}

void X11WindowSurface::send(const BitmapContext& picture, const PixelBox& box) {
    xcb_connection_t* c = connection_.xcb();
    const int w = box.x1 - box.x0;
    const std::size_t stride = rowBytes(w);
    // band_ 65536 with a stride of 4000 gives 16 rows per band; a huge stride still gives 1.
    const int rowsPerBand = std::max(1, int(band_ / stride));
    for (int y = box.y0; y < box.y1; y += rowsPerBand) {
        const int rows = std::min(rowsPerBand, box.y1 - y);
        // With shared memory, bands alternate between slots 0 and 1; without it, the single plain_
        // buffer is used.
        const int slot = memory_ ? nextBand_ : 0;
        nextBand_ ^= 1;
        // This slot's previous put may still be reading the band, so it must finish before the
        // band is overwritten.
        waitFor(fences_[slot]);
        std::uint8_t* out = memory_ ? memory_->bytes() + std::size_t(slot) * band_ : plain_.data();
        for (int r = 0; r < rows; ++r)
            convertRun(picture.data() + std::size_t(y + r) * picture.bytesPerRow() + std::size_t(box.x0) * 4,
                       out + std::size_t(r) * stride, w);
        if (memory_) {
            xcb_shm_put_image(c, window_, gc_, static_cast<std::uint16_t>(w),
                              static_cast<std::uint16_t>(rows), 0, 0, static_cast<std::uint16_t>(w),
                              static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(box.x0),
                              static_cast<std::int16_t>(y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                              memory_->segment(), static_cast<std::uint32_t>(slot * band_));
            // The fence marks when this slot's put is done.
            fences_[slot] = xcb_get_input_focus(c).sequence;
        } else {
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(box.x0),
                          static_cast<std::int16_t>(y), 0, depth_, static_cast<std::uint32_t>(stride * rows),
                          out);
        }
    }
}

}  // namespace platform::x11
