/*
 * Builds a stream's frames on the X server and copies them into pooled buffers. The constructor
 * sizes the bands and sets up the shared segment, pixmap and Render picture. compose() draws the
 * monitor's area, whole or clipped to parts, into that picture. fetch() splits the wanted area
 * into band-sized pieces and asks for the first two; collect() reads each piece, converts it, and
 * asks for the next piece into the band just freed. A frame made in parts starts from a copy of
 * the last frame, brought up to date through the remembered frame numbers and parts.
 */
#include "platform/x11/x11_stream_composer.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/x11/x11_capture_extensions.h"
#include "platform/x11/x11_capture_windows.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

// Render's 16.16 fixed point: 1.5 becomes 98304.
xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(std::lround(v * 65536.0)); }

constexpr char kNearest[] = "nearest";
constexpr char kBilinear[] = "bilinear";

// A band of the segment holds this share of a frame, or a few rows where that is less.
constexpr std::size_t kBandsPerFrame = 8;
constexpr std::size_t kLeastBandRows = 16;
// Frames remembered for bringing a reused buffer up to date.
constexpr std::size_t kRemembered = 8;

// x8r8g8b8 words (in this machine's byte order unless `swap`) to opaque R, G, B, A bytes.
void convertRow(const std::uint8_t* bytes, std::uint32_t* to, int count, bool swap) {
    // Each word 0xXXRRGGBB becomes 0xFFBBGGRR: green stays put, red and blue trade places and
    // alpha is forced to 0xff. On a little-endian machine that lays out R, G, B, A in memory. For
    // example, 0x00112233 becomes 0xff332211.
    for (int i = 0; i < count; ++i) {
        std::uint32_t p;
        // Copied byte by byte, because the source rows need not be aligned for 32-bit reads.
        std::memcpy(&p, bytes + std::size_t(i) * 4, 4);
        if (swap) p = __builtin_bswap32(p);
        to[i] = (p & 0x0000ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16) | 0xff000000u;
    }
}

// Said once for the process: the frames come without shared memory.
void sayPlainFetch(const char* why) {
    // Only the first caller's reason is printed; later reasons are dropped.
    static std::once_flag said;
    std::call_once(said, [why] {
        std::fprintf(stderr, "vantorel: %s; the screen is captured with plain GetImage, which costs more\n",
                     why);
    });
}

}  // namespace

bool X11StreamComposer::attachSegment() {
    // One private segment holds both bands, readable and writable by the owner only.
    shmId_ = ::shmget(IPC_PRIVATE, 2 * band_, IPC_CREAT | 0600);
    if (shmId_ < 0) return false;
    void* memory = ::shmat(shmId_, nullptr, 0);
    // shmat reports failure as (void*)-1, not null; the id is removed so nothing is left behind.
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    segment_ = xcb_generate_id(c_);
    // The checked attach waits for the server's answer, so a refusal is known before any frame
    // relies on the segment.
    XcbPtr<xcb_generic_error_t> refused(
        xcb_request_check(c_, xcb_shm_attach_checked(c_, segment_, shmId_, 0)));
    // Marked for removal at once: the segment goes when both sides let go, also after a crash.
    ::shmctl(shmId_, IPC_RMID, nullptr);
    // On refusal the segment is already marked for removal; detaching the local mapping lets it
    // go, and segment_ stays none so later fetches use plain GetImage.
    if (refused) {
        segment_ = XCB_NONE;
        ::shmdt(memory_);
        memory_ = nullptr;
        return false;
    }
    return true;
}

X11StreamComposer::X11StreamComposer(X11Connection& connection, const X11CaptureExtensions& extensions,
                                     int width, int height)
    : connection_(connection), c_(connection.xcb()), width_(width), height_(height) {
    // Render and GetImage take 16-bit coordinates and sizes, so larger frames are not set up and
    // valid_ stays false.
    constexpr int kLargest = std::numeric_limits<std::int16_t>::max();
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest || !extensions.canStream()) return;

    size_ = std::size_t(width) * std::size_t(height) * 4;
    const std::size_t row = std::size_t(width) * 4;
    // A band is about an eighth of a frame, rounded up to whole rows, at least 16 rows, at most
    // the whole frame. For 1920x1080, a row is 7680 bytes and a band is 135 rows, so a whole frame
    // is 8 pieces. For 100x50, an eighth is 7 rows, so the 16-row minimum applies.
    band_ = std::min(size_, std::max(row * kLeastBandRows, (size_ / kBandsPerFrame + row - 1) / row * row));
    const bool littleEndian = std::endian::native == std::endian::little;
    // Pixels need a byte swap when the server's image byte order differs from this machine's.
    swap_ = (xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian;
    if (!extensions.shm) {
        sayPlainFetch("the X server has no MIT-SHM extension");
    } else if (!attachSegment()) {
        sayPlainFetch("the X server cannot share memory with the program (MIT-SHM refused)");
    }

    pixmap_ = xcb_generate_id(c_);
    // A depth-24 pixmap on the root's screen, to match the rgb24 picture format.
    xcb_create_pixmap(c_, 24, pixmap_, connection.root(), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    picture_ = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> noPicture(xcb_request_check(
        c_, xcb_render_create_picture_checked(c_, picture_, pixmap_, extensions.rgb24Format, 0, nullptr)));
    // The checked picture creation waits for the server, and it fails as well when the unchecked
    // pixmap before it was refused, so this one check decides validity.
    valid_ = noPicture == nullptr;
}

X11StreamComposer::~X11StreamComposer() {
    // Server resources are freed first and the flush sends the detach before the local mapping is
    // removed.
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
    // Scale factors from frame pixels to monitor pixels: a 3840-wide monitor in a 1920-wide frame
    // gives sx = 2.
    const double sx = double(monitor.width) / width_;
    const double sy = double(monitor.height) / height_;
    // The part of the frame the layer covers.
    const int x0 = std::max(0, scaled ? int(std::floor(lx / sx)) : lx);
    const int y0 = std::max(0, scaled ? int(std::floor(ly / sy)) : ly);
    const int x1 = std::min(width_, scaled ? int(std::ceil((lx + width) / sx)) : lx + width);
    const int y1 = std::min(height_, scaled ? int(std::ceil((ly + height) / sy)) : ly + height);
    // A layer wholly outside the frame sends nothing.
    if (x1 <= x0 || y1 <= y0) return;

    // Pictures are shared by the streams: each sets its own transform before it draws.
    xcb_render_transform_t t{};
    // The homogeneous term stays 1 in both cases, so the identity transform also resets what
    // another stream left.
    t.matrix33 = fixed(1);
    if (scaled) {
        // Frame pixel (u, v) shows the layer's point (sx u - lx, sy v - ly).
        t.matrix11 = fixed(sx);
        t.matrix13 = fixed(-lx);
        t.matrix22 = fixed(sy);
        t.matrix23 = fixed(-ly);
        xcb_render_set_picture_transform(c_, source, t);
        // The length excludes the terminating zero of the filter name.
        xcb_render_set_picture_filter(c_, source, sizeof kBilinear - 1, kBilinear, 0, nullptr);
        // The source coordinates are frame coordinates, which the picture transform maps into the
        // layer.
        xcb_render_composite(c_, op, source, XCB_NONE, picture_, std::int16_t(x0), std::int16_t(y0), 0, 0,
                             std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0),
                             std::uint16_t(y1 - y0));
    } else {
        t.matrix11 = fixed(1);
        t.matrix22 = fixed(1);
        xcb_render_set_picture_transform(c_, source, t);
        xcb_render_set_picture_filter(c_, source, sizeof kNearest - 1, kNearest, 0, nullptr);
        // Without scaling, the source offset is direct: a layer starting at lx -20 is read from
        // its column 20 into frame column 0.
        xcb_render_composite(c_, op, source, XCB_NONE, picture_, std::int16_t(x0 - lx), std::int16_t(y0 - ly),
                             0, 0, std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0),
                             std::uint16_t(y1 - y0));
    }
}

void X11StreamComposer::compose(const PixelRect& monitor, const X11CaptureWindows& windows,
                                const std::vector<PixelBox>* parts) {
    // An invalid composer has no picture to draw into.
    if (!valid_) return;
    // Drawing is clipped to the parts, so that the server composes only those.
    if (parts) {
        std::vector<xcb_rectangle_t> clip;
        for (const PixelBox& b : *parts)
            clip.push_back(xcb_rectangle_t{std::int16_t(b.x0), std::int16_t(b.y0), std::uint16_t(b.x1 - b.x0),
                                           std::uint16_t(b.y1 - b.y0)});
        // The clip stays on the picture until changed, so clipped_ records that a later whole
        // compose must clear it.
        xcb_render_set_picture_clip_rectangles(c_, picture_, 0, 0, std::uint32_t(clip.size()), clip.data());
        clipped_ = true;
    } else if (clipped_) {
        const std::uint32_t none = XCB_NONE;
        // A clip mask of none removes the rectangles and lets the whole frame be drawn again.
        xcb_render_change_picture(c_, picture_, XCB_RENDER_CP_CLIP_MASK, &none);
        clipped_ = false;
    }
    // The connection's screen (":0.1" is the second) at its size now.
    const int screenWidth = connection_.rootWidth();
    const int screenHeight = connection_.rootHeight();
    // Without compositing, the screen's own picture already holds everything and replaces the
    // frame with SRC.
    if (!windows.composited()) {
        composeLayer(windows.screenPicture(), 0, 0, screenWidth, screenHeight, monitor,
                     XCB_RENDER_PICT_OP_SRC);
        return;
    }
    // The opaque black fill comes first, because the layers are drawn OVER and need not cover the
    // frame; the fill obeys the clip too.
    const xcb_render_color_t black{0, 0, 0, 0xffff};
    const xcb_rectangle_t all{0, 0, std::uint16_t(width_), std::uint16_t(height_)};
    xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, picture_, black, 1, &all);
    if (windows.background() != XCB_NONE)
        composeLayer(windows.background(), 0, 0, screenWidth, screenHeight, monitor, XCB_RENDER_PICT_OP_SRC);
    // Layers are drawn in the order layers() gives them, each OVER what is already there.
    for (const auto& layer : windows.layers())
        composeLayer(layer.picture, layer.x, layer.y, layer.width, layer.height, monitor,
                     XCB_RENDER_PICT_OP_OVER);
}

void X11StreamComposer::ask(Pending& pending) {
    const PixelBox& b = pending.pieces[pending.asked];
    // Pieces alternate between the two bands: piece 0 uses band 0, piece 1 band 1, and piece 2
    // band 0 again once piece 0 has been read.
    const std::size_t slot = pending.asked % 2;
    const auto x = std::int16_t(b.x0), y = std::int16_t(b.y0);
    const auto w = std::uint16_t(b.x1 - b.x0), h = std::uint16_t(b.y1 - b.y0);
    // Only the sequence number is kept; collect() rebuilds the cookie of the matching type from
    // it. The plane mask asks for all planes.
    pending.sequences[slot] =
        segment_ != XCB_NONE
            ? xcb_shm_get_image(c_, pixmap_, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_,
                                std::uint32_t(slot * band_))
                  .sequence
            : xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, x, y, w, h, ~0u).sequence;
    ++pending.asked;
}

X11StreamComposer::Pending X11StreamComposer::fetch(std::optional<std::vector<PixelBox>> parts) {
    Pending pending;
    if (!valid_) return pending;
    const std::vector<PixelBox> whole{PixelBox{0, 0, width_, height_}};
    // Each part in runs of rows that fit one band.
    for (const PixelBox& b : parts ? *parts : whole) {
        // Rows per piece is the band's bytes over the part's row bytes, at least one. A
        // 100-pixel-wide part in a 135-row band of 7680-byte rows fits 2592 rows in one piece.
        const int rows = int(std::max<std::size_t>(1, band_ / (std::size_t(b.x1 - b.x0) * 4)));
        for (int y = b.y0; y < b.y1; y += rows)
            pending.pieces.push_back(PixelBox{b.x0, y, b.x1, std::min(b.y1, y + rows)});
    }
    pending.parts = std::move(parts);
    while (pending.asked < pending.pieces.size() && pending.asked < 2) ask(pending);
    // The flush lets the server start on the first pieces while the caller goes on.
    xcb_flush(c_);
    return pending;
}

bool X11StreamComposer::startFromLast(std::uint8_t* bytes, bool reused, const std::vector<PixelBox>& parts) {
    if (!last_) return false;
    // What changed since the frame this buffer holds, when that is still known.
    std::optional<std::uint64_t> held;
    // holds_ says which frame a reused buffer last received. A fresh buffer has no entry, so it
    // gets a full copy.
    if (reused)
        for (const auto& [b, number] : holds_)
            if (b == bytes) held = number;
    std::vector<PixelBox> stale = parts;
    // The whole last frame is copied when the buffer's frame is unknown, nothing is remembered, or
    // the oldest remembered number is beyond held + 1. Otherwise the parts of each later frame are
    // collected, and a later whole frame also forces a full copy.
    bool whole = !held || made_.empty() || made_.front().number > *held + 1;
    for (const Made& m : made_) {
        if (whole) break;
        if (m.number <= *held) continue;
        if (!m.parts)
            whole = true;
        else
            stale.insert(stale.end(), m.parts->begin(), m.parts->end());
    }
    if (whole) {
        std::memcpy(bytes, last_->data(), size_);
        return true;
    }
    const std::size_t stride = std::size_t(width_) * 4;
    for (const PixelBox& b : stale) {
        // Boxes are clamped to the frame before their rows are copied from last_.
        const PixelBox c = b.intersect(PixelBox{0, 0, width_, height_});
        if (c.empty()) continue;
        for (int y = c.y0; y < c.y1; ++y)
            std::memcpy(bytes + std::size_t(y) * stride + std::size_t(c.x0) * 4,
                        last_->row(y) + std::size_t(c.x0) * 4, std::size_t(c.x1 - c.x0) * 4);
    }
    return true;
}

ImageRef X11StreamComposer::collect(Pending pending) {
    // A failed fetch leaves no frame before: the parts the stream asks for next would miss
    // this fetch's, so only a whole frame is made until one succeeds.
    const auto forget = [&](std::size_t from) {
        // Replies already asked for but not read are discarded so that xcb does not keep them.
        // Dropping last_ makes the next partial fetch fail, which forces a whole frame.
        for (std::size_t i = from; i < pending.asked; ++i) xcb_discard_reply(c_, pending.sequences[i % 2]);
        last_.reset();
    };
    PixelPool::Buffer buffer;
    // The pool holds two buffers; an invalid composer or an empty fetch gets none and yields null.
    if (valid_ && !pending.pieces.empty()) buffer = frames_.take(size_);
    if (!buffer.bytes || (pending.parts && !startFromLast(buffer.bytes, buffer.reused, *pending.parts))) {
        forget(0);
        return nullptr;
    }
    const std::size_t stride = std::size_t(width_) * 4;
    for (std::size_t i = 0; i < pending.pieces.size(); ++i) {
        const PixelBox& b = pending.pieces[i];
        const int w = b.x1 - b.x0;
        const std::size_t bytes = std::size_t(w) * std::size_t(b.y1 - b.y0) * 4;
        // The band's pixels: in the segment, or in the reply of a plain GetImage.
        const std::uint8_t* from = nullptr;
        XcbPtr<xcb_get_image_reply_t> plain;
        if (segment_ != XCB_NONE) {
            XcbPtr<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(c_, xcb_shm_get_image_cookie_t{pending.sequences[i % 2]}, nullptr));
            // A reply means the server has finished writing this piece's band of the segment.
            if (reply) from = memory_ + (i % 2) * band_;
        } else {
            plain.reset(xcb_get_image_reply(c_, xcb_get_image_cookie_t{pending.sequences[i % 2]}, nullptr));
            // A reply shorter than the piece counts as a failure.
            if (plain && std::size_t(xcb_get_image_data_length(plain.get())) >= bytes)
                from = xcb_get_image_data(plain.get());
        }
        if (from == nullptr) {
            // Reply i has been taken already, so only those after it are discarded.
            forget(i + 1);
            return nullptr;
        }
        // Band rows are packed at w * 4 bytes each and land at the piece's place in the frame's
        // stride.
        for (int y = b.y0; y < b.y1; ++y, from += std::size_t(w) * 4)
            convertRow(from, reinterpret_cast<std::uint32_t*>(buffer.bytes + std::size_t(y) * stride) + b.x0,
                       w, swap_);
        // The band is free again: the next piece goes into it.
        if (pending.asked < pending.pieces.size()) {
            // At this point asked is i + 2, whose slot equals i % 2, so the next request reuses
            // the band just read.
            ask(pending);
            xcb_flush(c_);
        }
    }

    const std::uint64_t number = FrameChange::nextFrameNumber();
    made_.push_back(Made{number, pending.parts});
    // Only the newest kRemembered frames are kept; an older buffer then gets a full copy.
    if (made_.size() > kRemembered) made_.erase(made_.begin());
    // Each buffer keeps one entry, so the old frame number for this buffer is replaced by the new
    // one.
    std::erase_if(holds_, [&](const auto& h) { return h.first == buffer.bytes; });
    holds_.emplace_back(buffer.bytes, number);
    if (holds_.size() > kRemembered) holds_.erase(holds_.begin());
    // Every pixel is opaque: drawn over something, it replaces what is there.
    ImageRef image = Image::view(std::move(buffer.storage), 0, width_, height_, stride,
                                 Rect{0, 0, double(width_), double(height_)}, true);
    // A whole frame has a number but names no frame before.
    if (image)
        image = image->withChange(std::make_shared<FrameChange>(FrameChange{
            number, pending.parts ? lastNumber_ : 0, pending.parts.value_or(std::vector<PixelBox>{})}));
    // last_ keeps the image, and so its buffer, as the source for the next partial frame.
    last_ = image;
    lastNumber_ = number;
    return image;
}

}  // namespace platform::x11
