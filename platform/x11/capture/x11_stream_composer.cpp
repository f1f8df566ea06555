#include "platform/x11/capture/x11_stream_composer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/imaging/pixel_region.h"
#include "platform/x11/capture/x11_capture_extensions.h"
#include "platform/x11/capture/x11_capture_windows.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_pixel_words.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/connection/x11_shared_memory.h"

namespace platform::x11 {

namespace {

xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(std::lround(v * 65536.0)); }

constexpr char kNearest[] = "nearest";
constexpr char kBilinear[] = "bilinear";

// A band of the segment holds this share of a frame, or a few rows where that is less.
constexpr std::size_t kBandsPerFrame = 8;
constexpr std::size_t kLeastBandRows = 16;
// Frames remembered for bringing a reused buffer up to date.
constexpr std::size_t kRemembered = 8;
// The frames' buffers: the newest (kept as the last frame, the window previews are cut
// from it), the one shown, which may be a few frames older while the strip is in (the
// preview takes every fifth frame then), and the one being made. With fewer, that steady
// state would make and drop a buffer every few frames, and copy a whole frame into each.
constexpr std::size_t kFrames = 3;

// Said once for the process: the frames come without shared memory.
void sayPlainFetch(const char* why) {
    static std::once_flag said;
    std::call_once(said, [why] {
        std::fprintf(stderr, "vantorel: %s; the screen is captured with plain GetImage, which costs more\n",
                     why);
    });
}

}  // namespace

X11StreamComposer::X11StreamComposer(X11Connection& connection, const X11CaptureExtensions& extensions,
                                     int width, int height)
    : connection_(connection),
      c_(connection.xcb()),
      root_(connection.root()),
      width_(width),
      height_(height),
      format_(extensions.argb32Format),
      frames_(kFrames) {
    constexpr int kLargest = std::numeric_limits<std::int16_t>::max();
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest || !extensions.canStream()) return;

    size_ = std::size_t(width) * std::size_t(height) * 4;
    const bool littleEndian = std::endian::native == std::endian::little;
    swap_ = (xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian;
    if (extensions.shm) {
        XcbPtr<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr));
        if (v && v->shared_pixmaps != 0 && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP)
            if (std::optional<Target> first = makeTarget()) {
                targets_.push_back(std::move(*first));
                valid_ = true;
                return;
            }
    }

    const std::size_t row = std::size_t(width) * 4;
    band_ = std::min(size_, std::max(row * kLeastBandRows, (size_ / kBandsPerFrame + row - 1) / row * row));
    if (!extensions.shm) {
        sayPlainFetch("the X server has no MIT-SHM extension");
    } else if (bands_ = X11SharedMemory::attach(c_, 2 * band_); !bands_) {
        sayPlainFetch("the X server cannot share memory with the program (MIT-SHM refused)");
    }
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 32, pixmap_, root_, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    picture_ = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> noPicture(
        xcb_request_check(c_, xcb_render_create_picture_checked(c_, picture_, pixmap_, format_, 0, nullptr)));
    valid_ = noPicture == nullptr;
}

X11StreamComposer::~X11StreamComposer() {
    if (picture_ != XCB_NONE) xcb_render_free_picture(c_, picture_);
    if (pixmap_ != XCB_NONE) xcb_free_pixmap(c_, pixmap_);
    if (bands_) bands_->detach(c_);
    // The images on the frames' buffers keep their memory; the server lets go of it now.
    for (const Target& t : targets_) releaseTarget(t);
    xcb_flush(c_);
}

std::optional<X11StreamComposer::Target> X11StreamComposer::makeTarget() {
    Target t;
    t.memory = X11SharedMemory::attach(c_, size_);
    if (!t.memory) return std::nullopt;
    ++buffersMade_;
    t.pixmap = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> noPixmap(xcb_request_check(
        c_, xcb_shm_create_pixmap_checked(c_, t.pixmap, root_, std::uint16_t(width_), std::uint16_t(height_),
                                          32, t.memory->segment(), 0)));
    t.picture = xcb_generate_id(c_);
    XcbPtr<xcb_generic_error_t> noPicture(
        noPixmap ? nullptr
                 : xcb_request_check(
                       c_, xcb_render_create_picture_checked(c_, t.picture, t.pixmap, format_, 0, nullptr)));
    if (noPixmap || noPicture) {
        if (!noPixmap) xcb_free_pixmap(c_, t.pixmap);
        t.memory->detach(c_);
        return std::nullopt;
    }
    return t;
}

void X11StreamComposer::releaseTarget(const Target& t) {
    xcb_render_free_picture(c_, t.picture);
    xcb_free_pixmap(c_, t.pixmap);
    t.memory->detach(c_);
}

bool X11StreamComposer::framesHeld() const {
    if (!composesInPlace()) return frames_.allHeld(size_);
    return targets_.size() >= kFrames && std::all_of(targets_.begin(), targets_.end(), [](const Target& t) {
               return t.memory.use_count() > 1;
           });
}

X11StreamComposer::Target* X11StreamComposer::takeTarget() {
    for (Target& t : targets_)
        if (t.memory.use_count() == 1) return &t;
    std::optional<Target> made = makeTarget();
    if (!made) return nullptr;
    // All held: the oldest goes with its last image; the server lets go of it now.
    if (targets_.size() >= kFrames) {
        releaseTarget(targets_.front());
        targets_.erase(targets_.begin());
    }
    targets_.push_back(std::move(*made));
    return &targets_.back();
}

// One drawing of the composition: a layer's picture (none: the background's colour), the
// part of the frame it covers, the part of that where what it leaves does not depend on what
// lies below, and where it is drawn in the end (what nothing above hides, within the parts).
struct X11StreamComposer::Draw {
    xcb_render_picture_t source = XCB_NONE;
    std::uint32_t fill = 0;  // the fill's colour, 0xRRGGBB
    int x = 0, y = 0, width = 0, height = 0;
    std::uint8_t op = XCB_RENDER_PICT_OP_SRC;
    PixelBox covers;
    PixelBox hides;
    std::vector<xcb_rectangle_t> shown;
};

X11StreamComposer::Draw X11StreamComposer::layerDraw(xcb_render_picture_t source, int x, int y, int width,
                                                     int height, const PixelRect& monitor, std::uint8_t op,
                                                     bool opaque) const {
    Draw d{source, 0, x, y, width, height, op, {}, {}, {}};
    const int lx = x - monitor.x;
    const int ly = y - monitor.y;
    const PixelBox frame{0, 0, width_, height_};
    if (monitor.width == width_ && monitor.height == height_) {
        d.covers = PixelBox{lx, ly, lx + width, ly + height}.intersect(frame);
        d.hides = op == XCB_RENDER_PICT_OP_SRC || opaque ? d.covers : PixelBox{};
        return d;
    }
    const double sx = double(monitor.width) / width_;
    const double sy = double(monitor.height) / height_;
    d.covers = PixelBox{int(std::floor(lx / sx)), int(std::floor(ly / sy)), int(std::ceil((lx + width) / sx)),
                        int(std::ceil((ly + height) / sy))}
                   .intersect(frame);
    if (op == XCB_RENDER_PICT_OP_SRC) {
        d.hides = d.covers;
    } else if (opaque) {
        // A frame pixel blends the layer's pixels around the point it shows (sx u + sx/2 - lx,
        // ...): within a pixel of the layer's edges it blends the nothing beyond them too.
        d.hides = PixelBox{int(std::ceil((lx + 1) / sx)), int(std::ceil((ly + 1) / sy)),
                           int(std::floor((lx + width - 1) / sx)), int(std::floor((ly + height - 1) / sy))}
                      .intersect(frame);
    }
    return d;
}

void X11StreamComposer::draw(const Draw& d, xcb_render_picture_t onto, const PixelRect& monitor) {
    xcb_render_set_picture_clip_rectangles(c_, onto, 0, 0, std::uint32_t(d.shown.size()), d.shown.data());
    const auto x0 = std::int16_t(d.covers.x0), y0 = std::int16_t(d.covers.y0);
    const auto w = std::uint16_t(d.covers.x1 - d.covers.x0), h = std::uint16_t(d.covers.y1 - d.covers.y0);
    if (d.source == XCB_NONE) {
        const auto wide = [&](int shift) { return std::uint16_t(((d.fill >> shift) & 0xff) * 257); };
        const xcb_render_color_t colour{wide(16), wide(8), wide(0), 0xffff};
        const xcb_rectangle_t all{x0, y0, w, h};
        xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, onto, colour, 1, &all);
        return;
    }
    const int lx = d.x - monitor.x;
    const int ly = d.y - monitor.y;
    // Pictures are shared by the streams: each sets its own transform before it draws.
    xcb_render_transform_t t{};
    t.matrix33 = fixed(1);
    if (monitor.width != width_ || monitor.height != height_) {
        // Frame pixel (u, v) shows the layer's point (sx u - lx, sy v - ly).
        t.matrix11 = fixed(double(monitor.width) / width_);
        t.matrix13 = fixed(-lx);
        t.matrix22 = fixed(double(monitor.height) / height_);
        t.matrix23 = fixed(-ly);
        xcb_render_set_picture_transform(c_, d.source, t);
        xcb_render_set_picture_filter(c_, d.source, sizeof kBilinear - 1, kBilinear, 0, nullptr);
        xcb_render_composite(c_, d.op, d.source, XCB_NONE, onto, x0, y0, 0, 0, x0, y0, w, h);
    } else {
        t.matrix11 = fixed(1);
        t.matrix22 = fixed(1);
        xcb_render_set_picture_transform(c_, d.source, t);
        xcb_render_set_picture_filter(c_, d.source, sizeof kNearest - 1, kNearest, 0, nullptr);
        xcb_render_composite(c_, d.op, d.source, XCB_NONE, onto, std::int16_t(x0 - lx), std::int16_t(y0 - ly),
                             0, 0, x0, y0, w, h);
    }
}

void X11StreamComposer::compose(const PixelRect& monitor, const X11CaptureWindows& windows,
                                const std::vector<PixelBox>* parts) {
    if (!valid_) return;
    xcb_render_picture_t onto = picture_;
    if (composesInPlace()) {
        composed_ = takeTarget();
        if (!composed_) return;
        onto = composed_->picture;
    }
    // The connection's screen (":0.1" is the second) at its size now.
    const int screenWidth = connection_.rootWidth();
    const int screenHeight = connection_.rootHeight();
    // Enlarged, the frame's edge pixels blend a picture with the nothing beyond it: the
    // pictures that replace what lies below are drawn over a fill there instead (black without
    // a compositing manager), so that every pixel of the frame stays opaque.
    const bool enlarged = monitor.width < width_ || monitor.height < height_;
    const std::uint8_t replace = enlarged ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
    const auto fill = [&](std::uint32_t colour) {
        Draw d;
        d.fill = colour;
        d.covers = d.hides = PixelBox{0, 0, width_, height_};
        return d;
    };
    // Bottom to top.
    std::vector<Draw> draws;
    if (!windows.composited()) {
        if (enlarged) draws.push_back(fill(0));
        draws.push_back(
            layerDraw(windows.screenPicture(), 0, 0, screenWidth, screenHeight, monitor, replace, true));
    } else {
        draws.push_back(fill(windows.backgroundColour()));
        if (windows.background() != XCB_NONE)
            draws.push_back(
                layerDraw(windows.background(), 0, 0, screenWidth, screenHeight, monitor, replace, true));
        for (const auto& layer : windows.layers())
            draws.push_back(layerDraw(layer.picture, layer.x, layer.y, layer.width, layer.height, monitor,
                                      XCB_RENDER_PICT_OP_OVER, layer.opaque));
    }
    // Each drawing only within the parts (the server composes just those) and where nothing
    // above hides it, so that the server writes most pixels once. What a drawing leaves there
    // is what it would leave drawn whole: the clip only spares the pixels drawn over later.
    PixelRegion within;
    if (parts)
        for (const PixelBox& b : *parts) within.add(b);
    else
        within.add(PixelBox{0, 0, width_, height_});
    PixelRegion hidden;
    for (auto d = draws.rbegin(); d != draws.rend(); ++d) {
        PixelRegion shown(d->covers);
        shown.intersect(within);
        shown.subtract(hidden);
        shown.forEach([&](const PixelBox& b) {
            d->shown.push_back(xcb_rectangle_t{std::int16_t(b.x0), std::int16_t(b.y0),
                                               std::uint16_t(b.x1 - b.x0), std::uint16_t(b.y1 - b.y0)});
        });
        hidden.add(d->hides);
    }
    for (const Draw& d : draws)
        if (!d.shown.empty()) draw(d, onto, monitor);
}

void X11StreamComposer::requestPiece(Pending& pending) {
    const PixelBox& b = pending.pieces[pending.asked];
    const std::size_t slot = pending.asked % 2;
    const auto x = std::int16_t(b.x0), y = std::int16_t(b.y0);
    const auto w = std::uint16_t(b.x1 - b.x0), h = std::uint16_t(b.y1 - b.y0);
    pending.sequences[slot] =
        bands_ ? xcb_shm_get_image(c_, pixmap_, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, bands_->segment(),
                                   std::uint32_t(slot * band_))
                     .sequence
               : xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, x, y, w, h, ~0u).sequence;
    ++pending.asked;
}

X11StreamComposer::Pending X11StreamComposer::fetch(std::optional<std::vector<PixelBox>> parts) {
    Pending pending;
    if (!valid_) return pending;
    if (composesInPlace()) {
        if (!composed_) return pending;
        const std::shared_ptr<X11SharedMemory>& memory = composed_->memory;
        pending.buffer = PixelPool::Buffer{
            PixelStorage{std::shared_ptr<const std::uint8_t>(memory, memory->bytes()), size_},
            memory->bytes(), composed_->used};
        composed_->used = true;
        composed_ = nullptr;
        // Requests are handled in order: once this one is answered the composition is done.
        pending.sequences[0] = xcb_get_input_focus(c_).sequence;
        pending.asked = 1;
        pending.parts = std::move(parts);
        xcb_flush(c_);
        return pending;
    }
    pending.buffer = frames_.take(size_);
    if (!pending.buffer.bytes) return pending;
    const std::vector<PixelBox> all{PixelBox{0, 0, width_, height_}};
    // Each part in runs of rows that fit one band.
    for (const PixelBox& b : parts ? *parts : all) {
        const int rows = int(std::max<std::size_t>(1, band_ / (std::size_t(b.x1 - b.x0) * 4)));
        for (int y = b.y0; y < b.y1; y += rows)
            pending.pieces.push_back(PixelBox{b.x0, y, b.x1, std::min(b.y1, y + rows)});
    }
    pending.parts = std::move(parts);
    while (pending.asked < pending.pieces.size() && pending.asked < 2) requestPiece(pending);
    xcb_flush(c_);
    return pending;
}

bool X11StreamComposer::startFromLast(std::uint8_t* bytes, bool reused, const std::vector<PixelBox>& parts) {
    if (!last_) return false;
    // The frame this buffer still holds, when it is known.
    std::optional<std::uint64_t> frameInBuffer;
    if (reused)
        for (const auto& [b, number] : framesInBuffers_)
            if (b == bytes) frameInBuffer = number;
    // What changed since that frame: the parts of every frame made after it. All of the
    // frame when the buffer's frame is not known or is older than the frames remembered.
    std::vector<PixelBox> changedSince = parts;
    bool copyAll =
        !frameInBuffer || recentFrames_.empty() || recentFrames_.front().number > *frameInBuffer + 1;
    for (const RecentFrame& f : recentFrames_) {
        if (copyAll) break;
        if (f.number <= *frameInBuffer) continue;
        if (!f.parts)
            copyAll = true;
        else
            changedSince.insert(changedSince.end(), f.parts->begin(), f.parts->end());
    }
    // The parts themselves are the new frame's (and may already be there).
    const PixelBox frame{0, 0, width_, height_};
    PixelRegion copied;
    if (copyAll)
        copied.add(frame);
    else
        for (const PixelBox& b : changedSince) copied.add(b.intersect(frame));
    PixelRegion madeNow;
    for (const PixelBox& b : parts) madeNow.add(b);
    copied.subtract(madeNow);
    const std::size_t stride = std::size_t(width_) * 4;
    copied.forEach([&](const PixelBox& c) {
        for (int y = c.y0; y < c.y1; ++y)
            std::memcpy(bytes + std::size_t(y) * stride + std::size_t(c.x0) * 4,
                        last_->row(y) + std::size_t(c.x0) * 4, std::size_t(c.x1 - c.x0) * 4);
    });
    return true;
}

ImageRef X11StreamComposer::collect(Pending pending) {
    // A failed fetch leaves no frame before: the parts the stream asks for next would miss
    // this fetch's, so only a whole frame is made until one succeeds.
    const auto dropFrame = [&](std::size_t from) {
        for (std::size_t i = from; i < pending.asked; ++i) xcb_discard_reply(c_, pending.sequences[i % 2]);
        last_.reset();
    };
    PixelPool::Buffer& buffer = pending.buffer;
    if (!buffer.bytes || (pending.parts && !startFromLast(buffer.bytes, buffer.reused, *pending.parts))) {
        dropFrame(0);
        return nullptr;
    }
    const std::size_t stride = std::size_t(width_) * 4;
    if (pending.pieces.empty()) {
        // Composed in place: the server's words, where it drew them.
        XcbPtr<xcb_get_input_focus_reply_t> done(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus_cookie_t{pending.sequences[0]}, nullptr));
        if (!done) {
            last_.reset();
            return nullptr;
        }
        // The server's a8r8g8b8 words are the frame's pixels as they are; only a server of the
        // other byte order leaves them to be turned round.
        if (swap_ && !pending.parts) {
            copyPixelWords(buffer.bytes, buffer.bytes, size_ / 4, true);
        } else if (swap_) {
            // Each pixel once, where parts overlap too.
            PixelRegion drawn;
            for (const PixelBox& part : *pending.parts)
                drawn.add(part.intersect(PixelBox{0, 0, width_, height_}));
            drawn.forEach([&](const PixelBox& b) {
                for (int y = b.y0; y < b.y1; ++y) {
                    std::uint8_t* row = buffer.bytes + std::size_t(y) * stride + std::size_t(b.x0) * 4;
                    copyPixelWords(row, row, std::size_t(b.x1 - b.x0), true);
                }
            });
        }
    }
    for (std::size_t i = 0; i < pending.pieces.size(); ++i) {
        const PixelBox& b = pending.pieces[i];
        const int w = b.x1 - b.x0;
        const std::size_t bytes = std::size_t(w) * std::size_t(b.y1 - b.y0) * 4;
        // The band's pixels: in the segment, or in the reply of a plain GetImage.
        const std::uint8_t* from = nullptr;
        XcbPtr<xcb_get_image_reply_t> plain;
        if (bands_) {
            XcbPtr<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(c_, xcb_shm_get_image_cookie_t{pending.sequences[i % 2]}, nullptr));
            if (reply) from = bands_->bytes() + (i % 2) * band_;
        } else {
            plain.reset(xcb_get_image_reply(c_, xcb_get_image_cookie_t{pending.sequences[i % 2]}, nullptr));
            if (plain && std::size_t(xcb_get_image_data_length(plain.get())) >= bytes)
                from = xcb_get_image_data(plain.get());
        }
        if (from == nullptr) {
            dropFrame(i + 1);
            return nullptr;
        }
        for (int y = b.y0; y < b.y1; ++y, from += std::size_t(w) * 4)
            copyPixelWords(from, buffer.bytes + std::size_t(y) * stride + std::size_t(b.x0) * 4,
                           std::size_t(w), swap_);
        // The band is free again: the next piece goes into it.
        if (pending.asked < pending.pieces.size()) {
            requestPiece(pending);
            xcb_flush(c_);
        }
    }

    const std::uint64_t number = FrameChange::nextFrameNumber();
    recentFrames_.push_back(RecentFrame{number, pending.parts});
    if (recentFrames_.size() > kRemembered) recentFrames_.erase(recentFrames_.begin());
    std::erase_if(framesInBuffers_, [&](const auto& h) { return h.first == buffer.bytes; });
    framesInBuffers_.emplace_back(buffer.bytes, number);
    if (framesInBuffers_.size() > kRemembered) framesInBuffers_.erase(framesInBuffers_.begin());
    // Every pixel is opaque: drawn over something, it replaces what is there.
    ImageRef image = Image::view(std::move(buffer.storage), 0, width_, height_, stride,
                                 Rect{0, 0, double(width_), double(height_)}, true);
    // A whole frame has a number but names no frame before.
    if (image)
        image = image->withChange(std::make_shared<FrameChange>(FrameChange{
            number, pending.parts ? lastNumber_ : 0, pending.parts.value_or(std::vector<PixelBox>{})}));
    last_ = image;
    lastNumber_ = number;
    return image;
}

}  // namespace platform::x11
