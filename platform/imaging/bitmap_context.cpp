/*
 * A drawing surface over one bitmap of premultiplied pixels, with rows bytesPerRow_ apart. The
 * bytes are held through a shared pointer, so an image or another owner can share them. create()
 * allocates zeroed memory and passes it to over(), which checks the size limits and wraps it.
 * Every drawing call goes through forEachClipped, which cuts its pixel box to the bitmap and then
 * to each disjoint clip box. makeImage copies the bytes, while takeImage hands them over and
 * leaves the context empty.
 */
#include "platform/imaging/bitmap_context.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/imaging/blend.h"

namespace platform {

BitmapContext::BitmapContext(int width, int height, std::size_t bytesPerRow,
                             std::shared_ptr<std::uint8_t> pixels, std::size_t size)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), pixels_(std::move(pixels)), size_(size) {}

namespace {

// Padding may make rows longer than their pixels, but the whole bitmap stays within what the
// pixel limit allows.
bool acceptable(std::int64_t width, std::int64_t height, std::int64_t bytesPerRow) {
    // Width and height are bounded before width * height is formed, and height is positive before
    // the division, so no product overflows 64 bits. The last test bounds bytesPerRow * height by
    // kMaxImagePixels * 4 without multiplying.
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           width * height <= kMaxImagePixels && bytesPerRow >= width * 4 &&
           bytesPerRow <= kMaxImagePixels * 4 / height;
}

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(std::int64_t width, std::int64_t height,
                                                     std::int64_t bytesPerRow) {
    // Only a width within range is widened here; any other width is left for acceptable() to
    // reject.
    if (bytesPerRow == 0 && width > 0 && width <= kMaxImageDimension) bytesPerRow = width * 4;
    if (!acceptable(width, height, bytesPerRow)) return nullptr;
    const std::size_t size = std::size_t(bytesPerRow) * std::size_t(height);
    PixelBytes bytes = Image::allocateZeroed(size);
    if (!bytes) return nullptr;
    // The shared pointer frees the bytes with the same deleter the allocation came with.
    const PixelBytesDeleter deleter = bytes.get_deleter();
    try {
        // Should the holder fail to come about, it frees the bytes itself.
        std::shared_ptr<std::uint8_t> pixels(bytes.release(), deleter);
        // The bytes are already zero, so over() does not clear them again.
        return over(std::move(pixels), size, int(width), int(height), std::size_t(bytesPerRow), true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<BitmapContext> BitmapContext::over(std::shared_ptr<std::uint8_t> bytes, std::size_t size,
                                                   int width, int height, std::size_t bytesPerRow,
                                                   bool zeroed) {
    // The caller's bytes must hold every row, padding included.
    if (!bytes || !acceptable(width, height, std::int64_t(bytesPerRow)) ||
        size < bytesPerRow * std::size_t(height))
        return nullptr;
    if (!zeroed) std::memset(bytes.get(), 0, bytesPerRow * std::size_t(height));
    // size_ records only the rows' bytes, which is what makeImage copies, not the caller's larger
    // size.
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(width, height, bytesPerRow, std::move(bytes), bytesPerRow * std::size_t(height)));
}

// Only the fill colour is saved; the clip is not part of the state.
void BitmapContext::saveGState() { saved_.push_back(fill_); }

void BitmapContext::restoreGState() {
    if (saved_.empty()) return;
    fill_ = saved_.back();
    saved_.pop_back();
}

void BitmapContext::setFillColor(double red, double green, double blue, double alpha) {
    // NaN becomes 0, because std::clamp would pass it through unchanged; 1.5 becomes 1.
    auto unit = [](double v) { return std::isnan(v) ? 0.0f : float(std::clamp(v, 0.0, 1.0)); };
    fill_ = FillColor{unit(red), unit(green), unit(blue), unit(alpha)};
}

namespace {

// How much of the pixel column (or row) [i, i + 1) lies in [lo, hi).
float coverage(int i, double lo, double hi) {
    // For column 2 and a fill from 1.5 to 2.25: min(3, 2.25) - max(2, 1.5) = 0.25.
    return float(std::max(0.0, std::min(double(i) + 1, hi) - std::max(double(i), lo)));
}

// `count` pixels of one colour from `to` on (which need not be aligned to a pixel word).
void fillPixels(std::uint8_t* to, std::size_t count, std::uint32_t color) {
    // bytesPerRow may be any length from width * 4 upwards, so a row, and a run within it, can
    // start off a 4-byte boundary; such runs are copied pixel by pixel with memcpy.
    if (reinterpret_cast<std::uintptr_t>(to) % alignof(std::uint32_t) == 0) {
        std::fill_n(reinterpret_cast<std::uint32_t*>(to), count, color);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) std::memcpy(to + i * 4, &color, 4);
}

std::uint8_t toByte(float v) { return std::uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

}  // namespace

template <typename F>
void BitmapContext::forEachClipped(const PixelBox& box, F&& f) const {
    const PixelBox inside = box.intersect(PixelBox{0, 0, width_, height_});
    if (inside.empty()) return;
    if (!clip_) return f(inside);
    for (const PixelBox& c : *clip_)
        if (const PixelBox part = inside.intersect(c); !part.empty()) f(part);
}

void BitmapContext::setClip(const std::vector<PixelBox>& boxes) {
    // Boxes that overlap are made disjoint, so that no pixel is drawn twice.
    pixman_region32_t region;
    pixman_region32_init(&region);
    for (const PixelBox& b : boxes) {
        const PixelBox inside = b.intersect(PixelBox{0, 0, width_, height_});
        if (!inside.empty())
            pixman_region32_union_rect(&region, &region, inside.x0, inside.y0,
                                       unsigned(inside.x1 - inside.x0), unsigned(inside.y1 - inside.y0));
    }
    int n = 0;
    const pixman_box32_t* rects = pixman_region32_rectangles(&region, &n);
    // An empty vector is still stored, so an empty clip blocks all drawing rather than lifting the
    // clip.
    clip_.emplace();
    for (int i = 0; i < n; ++i)
        clip_->push_back(PixelBox{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    // The region is freed only after copying, because the rectangles point into it.
    pixman_region32_fini(&region);
}

std::vector<PixelBox> BitmapContext::clip() const {
    if (clip_) return *clip_;
    if (width_ <= 0 || height_ <= 0) return {};
    return {PixelBox{0, 0, width_, height_}};
}

void BitmapContext::clear() {
    forEachClipped(PixelBox{0, 0, width_, height_}, [&](const PixelBox& b) {
        for (int y = b.y0; y < b.y1; ++y)
            std::memset(pixels_.get() + std::size_t(y) * bytesPerRow_ + std::size_t(b.x0) * 4, 0,
                        std::size_t(b.x1 - b.x0) * 4);
    });
}

void BitmapContext::fillRect(const Rect& rect) {
    double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // Cutting to the bitmap in real coordinates keeps floor and ceil within 0 ... width and 0 ...
    // height.
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, double(width_));
    y1 = std::min(y1, double(height_));
    if (!(x1 > x0) || !(y1 > y0) || fill_.a <= 0) return;

    // For x 0.5 to 3.25, the touched columns are 0 to 3 (cx1 = 4).
    const int cx0 = int(std::floor(x0)), cx1 = int(std::ceil(x1));
    const int cy0 = int(std::floor(y0)), cy1 = int(std::ceil(y1));
    // The premultiplied fill in the pixels' byte order.
    float src[4];
    src[kRedByte] = fill_.r * fill_.a;
    src[kGreenByte] = fill_.g * fill_.a;
    src[kBlueByte] = fill_.b * fill_.a;
    src[kAlphaByte] = fill_.a;
    std::vector<float> columnCover(std::size_t(cx1 - cx0));
    for (int x = cx0; x < cx1; ++x) columnCover[std::size_t(x - cx0)] = coverage(x, x0, x1);

    // An opaque fill replaces the pixels it covers wholly: one colour, whatever was there.
    const bool opaque = src[kAlphaByte] >= 1;
    const std::uint32_t solid =
        opaque ? pixelWord(Rgba8{toByte(src[kRedByte]), toByte(src[kGreenByte]), toByte(src[kBlueByte]), 255})
               : 0;
    forEachClipped(PixelBox{cx0, cy0, cx1, cy1}, [&](const PixelBox& b) {
        for (int y = b.y0; y < b.y1; ++y) {
            const float rowCover = coverage(y, y0, y1);
            std::uint8_t* row = pixels_.get() + std::size_t(y) * bytesPerRow_;
            for (int x = b.x0; x < b.x1;) {
                const float cov = rowCover * columnCover[std::size_t(x - cx0)];
                if (cov >= 1 && opaque) {
                    // The run of wholly covered pixels at once.
                    int end = x + 1;
                    while (end < b.x1 && columnCover[std::size_t(end - cx0)] * rowCover >= 1) ++end;
                    fillPixels(row + std::size_t(x) * 4, std::size_t(end - x), solid);
                    x = end;
                    continue;
                }
                if (cov > 0) {
                    std::uint8_t* p = row + std::size_t(x) * 4;
                    // Source-over scaled by coverage: an opaque red fill covering half a pixel
                    // gives half of full red plus half the old value.
                    const float keep = 1.0f - src[kAlphaByte] * cov;
                    for (int c = 0; c < 4; ++c) p[c] = toByte(src[c] * cov + float(p[c]) / 255.0f * keep);
                }
                ++x;
            }
        }
    });
}

void BitmapContext::drawImage(const Image& image, int x, int y) {
    // The box is in context coordinates; parts of the image outside the bitmap or the clip are
    // skipped.
    forEachClipped(PixelBox{x, y, x + image.width(), y + image.height()}, [&](const PixelBox& b) {
        for (int row = b.y0; row < b.y1; ++row) {
            const std::uint8_t* src = image.row(row - y) + std::size_t(b.x0 - x) * 4;
            std::uint8_t* dst = pixels_.get() + std::size_t(row) * bytesPerRow_ + std::size_t(b.x0) * 4;
            // Opaque images are copied row by row; all others are composited over what is there.
            if (image.isOpaque())
                std::memcpy(dst, src, std::size_t(b.x1 - b.x0) * 4);
            else
                blendPixelsOver(dst, src, std::size_t(b.x1 - b.x0));
        }
    });
}

Rgba8 BitmapContext::pixel(int x, int y) const {
    return loadPixel(pixels_.get() + std::size_t(y) * bytesPerRow_ + std::size_t(x) * 4);
}

ImageRef BitmapContext::makeImage() const {
    if (width_ <= 0 || height_ <= 0) return nullptr;
    // Padding is copied too, so the image keeps this context's bytes per row.
    PixelBytes copy = Image::allocate(size_);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), pixels_.get(), size_);
    return Image::fromPixels(width_, height_, bytesPerRow_, std::move(copy), size_);
}

ImageRef BitmapContext::takeImage(bool opaque) {
    if (width_ <= 0 || height_ <= 0) return nullptr;
    // The bytes move to the image at offset 0, with the whole bitmap as its extent; no copy is
    // made.
    const ImageRef image = Image::view(PixelStorage{std::move(pixels_), size_}, 0, width_, height_,
                                       bytesPerRow_, Rect{0, 0, double(width_), double(height_)}, opaque);
    // With zero size, every later drawing call finds no box inside the bitmap and draws nothing.
    width_ = height_ = 0;
    pixels_.reset();
    size_ = 0;
    return image;
}

}  // namespace platform
