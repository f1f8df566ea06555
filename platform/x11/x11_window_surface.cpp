/*
 * Shows pictures in one X window and sends only the rows that differ from what the window already
 * shows. A shadow of the window's pixels, in the server's format, lives in a shared-memory segment
 * when one can be attached, else in plain_. prepareShown sizes that shadow and says whether it
 * still matches the window. convertChanged and convertRun overwrite it while comparing, and put
 * sends the changed boxes through the segment or through PutImage pieces. While a segment put may
 * still be read (serverReading_), waitForServerRead must run before the shadow is rewritten or the
 * segment detached, since the server reads those bytes directly.
 */
#include "platform/x11/x11_window_surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

X11WindowSurface::X11WindowSurface(X11Connection& connection, xcb_window_t window)
    : connection_(connection), window_(window) {
    xcb_connection_t* c = connection_.xcb();
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    // The graphics context asks for no graphics-exposure events, so puts through it add nothing to
    // the event queue.
    xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    if (const auto root = connection_.rootVisual()) {
        depth_ = root->depth;
        const xcb_visualtype_t* v = root->type;
        // A component's shift is its mask's trailing zero bits and its width its set bits, at most
        // 8: a 565 red mask 0xF800 gives shift 11, 5 bits.
        const auto component = [](std::uint32_t mask) {
            return Component{std::countr_zero(mask), std::min(8, std::popcount(mask))};
        };
        red_ = component(v->red_mask), green_ = component(v->green_mask), blue_ = component(v->blue_mask);
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    lsbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // The last pixmap format of the visual's depth wins; 24 bits per pixel gives 3 bytes, 32 gives
    // 4. Without a match the defaults of 4 bytes and 32-bit padding stay.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth != depth_) continue;
        bytesPerPixel_ = std::clamp(f.data->bits_per_pixel / 8, 1, 4);
        scanlinePad_ = std::max<int>(8, f.data->scanline_pad);
    }
    // The extension being present only says the server offers MIT-SHM; attachSegment still finds
    // out whether it can reach this process's memory.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    sharedMemoryOffered_ = shm != nullptr && shm->present != 0;
}

// The segment goes first, after any pending server read; the GC is freed only while the connection
// lives.
X11WindowSurface::~X11WindowSurface() {
    releaseSegment();
    if (!connection_.isLost()) xcb_free_gc(connection_.xcb(), gc_);
}

// A segment big enough is reused, so the segment never shrinks; a larger picture releases it and
// makes a new one.
bool X11WindowSurface::attachSegment(std::size_t bytes) {
    if (segment_ != 0 && segmentSize_ >= bytes) return true;
    releaseSegment();
    if (!sharedMemoryOffered_ || connection_.isLost()) return false;
    // IPC_PRIVATE gives a fresh segment, and mode 0600 lets only this user attach it.
    segmentId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segmentId_ < 0) return false;
    void* at = shmat(segmentId_, nullptr, 0);
    // shmat reports failure as (void*)-1, not null; the unused segment is removed at once.
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(segmentId_, IPC_RMID, nullptr);
        segmentId_ = -1;
        return false;
    }
    segmentBytes_ = static_cast<std::uint8_t*>(at);
    segmentSize_ = bytes;
    xcb_connection_t* c = connection_.xcb();
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // The checked attach waits for the server's answer, so a refusal is known here and not as a
    // later asynchronous error.
    XcbPtr<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<std::uint32_t>(segmentId_), 0)));
    // Marked for removal now: it goes once both sides have let it go, also if this process dies.
    shmctl(segmentId_, IPC_RMID, nullptr);
    // Clearing sharedMemoryOffered_ stops every later call from trying again; the surface stays on
    // plain puts.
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

// The server may still be reading the last put, so the detach waits for it. shown_ is cleared when
// it pointed into the segment, which makes the next prepareShown rebuild the shadow.
void X11WindowSurface::releaseSegment() {
    if (segment_ != 0 && !connection_.isLost()) {
        waitForServerRead();
        xcb_shm_detach(connection_.xcb(), segment_);
        xcb_flush(connection_.xcb());
    }
    if (segmentBytes_ != nullptr) shmdt(segmentBytes_);
    if (shown_ == segmentBytes_) shown_ = nullptr;
    segment_ = 0;
    segmentBytes_ = nullptr;
    segmentSize_ = 0;
    segmentId_ = -1;
}

// GetInputFocus is used as a cheap round trip whose reply proves the earlier requests were
// processed.
void X11WindowSurface::waitForServerRead() {
    if (!serverReading_) return;
    serverReading_ = false;
    // Requests are handled in order: once this one is answered the put before it is done.
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

namespace {

// Premultiplied RGBA over black as the server's pixels: the colour itself, each component
// cut to its bits at its place. Writes `count` pixels to `out`; true when any of them
// changed. The usual format (32-bit words, 8-bit components at 16, 8 and 0, in this machine's
// byte order) has a loop of its own, which the compiler vectorizes.
bool convertUsualRun(const std::uint8_t* in, std::uint8_t* out, int count) {
    // Each pixel becomes the word 0x00RRGGBB stored in native order; alpha is dropped because the
    // picture is already laid over black. For in = 12 34 56 ff the word is 0x00123456. The XOR of
    // every old and new word is nonzero exactly when any pixel differs.
    std::uint32_t differs = 0;
    for (int x = 0; x < count; ++x, in += 4, out += 4) {
        const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
        std::uint32_t old;
        std::memcpy(&old, out, 4);
        differs |= v ^ old;
        std::memcpy(out, &v, 4);
    }
    return differs != 0;
}

}  // namespace

// Each 8-bit component keeps its top bits at its place: green 0xFF into 6 bits at shift 5 gives
// (0xFF >> 2) << 5 = 0x7E0. Bytes are then written least significant first for an LSB-first
// server, else most significant first: 0x123456 in 3 bytes MSB-first gives 12 34 56.
bool X11WindowSurface::convertRun(const std::uint8_t* in, std::uint8_t* out, int count) const {
    if (usualFormat()) return convertUsualRun(in, out, count);
    const auto place = [](std::uint8_t v, const Component& c) {
        return std::uint32_t(v >> (8 - c.bits)) << c.shift;
    };
    bool differs = false;
    for (int x = 0; x < count; ++x, in += 4, out += bytesPerPixel_) {
        const std::uint32_t v = place(in[0], red_) | place(in[1], green_) | place(in[2], blue_);
        for (int k = 0; k < bytesPerPixel_; ++k) {
            const int byte = lsbFirst_ ? k : bytesPerPixel_ - 1 - k;
            const auto b = std::uint8_t(v >> (8 * byte));
            differs |= out[k] != b;
            out[k] = b;
        }
    }
    return differs;
}

// The fast loop is right only when a pixel is a 4-byte word in this machine's byte order, with
// 8-bit components at 16, 8 and 0.
bool X11WindowSurface::usualFormat() const {
    return bytesPerPixel_ == 4 && lsbFirst_ == (std::endian::native == std::endian::little) &&
           red_.shift == 16 && green_.shift == 8 && blue_.shift == 0 && red_.bits == 8 && green_.bits == 8 &&
           blue_.bits == 8;
}

namespace {

// More rectangles than this in one picture go as the one rectangle around them.
constexpr std::size_t kMostPuts = 16;

}  // namespace

// Returns true only when the shadow already has this size, since only then does it hold what the
// window shows; on false, present sends the picture whole. Rows are rounded up to the scanline
// pad: width 10 at 3 bytes with a 32-bit pad is 30 bytes, padded to 32.
bool X11WindowSurface::prepareShown(int width, int height) {
    if (shown_ && width == width_ && height == height_) return true;
    width_ = width;
    height_ = height;
    const std::size_t padBytes = std::size_t(scanlinePad_) / 8;
    rowBytes_ = (std::size_t(width) * std::size_t(bytesPerPixel_) + padBytes - 1) / padBytes * padBytes;
    const std::size_t bytes = rowBytes_ * std::size_t(height);
    if (attachSegment(bytes)) {
        plain_ = {};
        shown_ = segmentBytes_;
    } else {
        plain_.assign(bytes, 0);
        shown_ = plain_.data();
    }
    return false;
}

// Both pictures must cover the box, and the picture is read as 4 bytes per pixel. Unchanged rows
// between the first and last changed row are kept: rows 10..20 with changes only at 12 and 15 give
// {x0, 12, x1, 16}. force keeps every row of the box.
std::optional<PixelBox> X11WindowSurface::convertChanged(const BitmapContext& picture, const PixelBox& box,
                                                         bool force) {
    if (box.empty()) return std::nullopt;
    const int count = box.x1 - box.x0;
    int first = -1, last = -1;
    for (int y = box.y0; y < box.y1; ++y) {
        const std::uint8_t* in =
            picture.data() + std::size_t(y) * picture.bytesPerRow() + std::size_t(box.x0) * 4;
        std::uint8_t* out =
            shown_ + std::size_t(y) * rowBytes_ + std::size_t(box.x0) * std::size_t(bytesPerPixel_);
        const bool changed = convertRun(in, out, count);
        if (!changed && !force) continue;
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return std::nullopt;
    return PixelBox{box.x0, first, box.x1, last + 1};
}

// A zero-sized picture or a lost connection sends nothing and leaves the shadow as it was.
void X11WindowSurface::present(const BitmapContext& picture, const std::vector<PixelBox>& changed) {
    if (connection_.isLost()) return;
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return;
    // The picture goes whole after a resize or a fresh shadow (prepareShown false) or after
    // invalidate, e.g. an expose.
    const bool whole = !prepareShown(w, h) || invalid_;
    invalid_ = false;
    const PixelBox all{0, 0, w, h};
    // The conversions below overwrite the shadow, which may be the segment the server is still
    // reading from.
    waitForServerRead();
    std::vector<PixelBox> sent;
    // Every box is clipped to the picture before conversion, so boxes reaching past its edges cost
    // nothing.
    for (const PixelBox& b : whole ? std::vector<PixelBox>{all} : changed)
        if (const auto part = convertChanged(picture, b.intersect(all), whole)) sent.push_back(*part);
    // Seventeen small boxes, for example, become one put of the rectangle around them instead of
    // seventeen requests.
    if (sent.size() > kMostPuts) {
        PixelBox around;
        for (const PixelBox& b : sent) around = around.unite(b);
        sent = {around};
    }
    for (const PixelBox& b : sent) put(b);
    if (!sent.empty()) connection_.flush();
}

// From the segment, only the box is copied: the source is the whole width_ x height_ shadow, with
// the box's corner as both source and destination offset.
void X11WindowSurface::put(const PixelBox& box) {
    xcb_connection_t* c = connection_.xcb();
    if (segment_ != 0 && shown_ == segmentBytes_) {
        xcb_shm_put_image(c, window_, gc_, static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(box.x0),
                          static_cast<std::uint16_t>(box.y0), static_cast<std::uint16_t>(box.x1 - box.x0),
                          static_cast<std::uint16_t>(box.y1 - box.y0), static_cast<std::int16_t>(box.x0),
                          static_cast<std::int16_t>(box.y0), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_,
                          0);
        // The server reads the segment after this returns, so the shadow must not change until
        // waitForServerRead.
        serverReading_ = true;
        return;
    }
    // Whole rows, so that the pixels lie together; the longest request the server takes, in
    // bytes, less the request's own header.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    // Plain puts send whole rows from x = 0 over the full width, whatever the box's horizontal
    // extent. With a maximum of 65536 four-byte units the limit is 262080 bytes; 4096-byte rows
    // give 63 rows per put, so rows 0..100 go as 63 and 37.
    const std::size_t rowBytes = rowBytes_;
    // At least one row per put even when a single row is longer than the limit.
    const int rowsPerPut = std::max<int>(1, static_cast<int>(limit / rowBytes));
    for (int y = box.y0; y < box.y1; y += rowsPerPut) {
        const int rows = std::min(rowsPerPut, box.y1 - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                      static_cast<std::uint32_t>(rowBytes * std::size_t(rows)),
                      shown_ + rowBytes * std::size_t(y));
    }
}

}  // namespace platform::x11
