#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/imaging/pixel_box.h"

namespace platform {

// A drawing surface over a bitmap of 8-bit sRGB pixels with premultiplied alpha (laid out as
// pixel.h says). It starts fully transparent. Coordinates are in pixels, with (0, 0) at the top-left corner
// of row 0 and y growing downwards, as in Image.
//
// Fills composite source-over and are anti-aliased: a pixel only partly inside the filled
// rectangle receives the fill in proportion to the area it has inside it.
class BitmapContext {
public:
    // A context of width x height pixels. bytesPerRow 0 means width * 4; otherwise it must be
    // at least width * 4 (the rest of each row is padding, kept transparent). Null, with
    // nothing allocated, for a zero or negative size, a row size shorter than the pixels or
    // a bitmap beyond kMaxImageDimension / kMaxImagePixels * 4 bytes, or when memory runs out.
    static std::unique_ptr<BitmapContext> create(std::int64_t width, std::int64_t height,
                                                 std::int64_t bytesPerRow = 0);
    // A context drawing into `size` bytes of memory of someone else's (a segment the X server
    // reads), which `bytes` keeps alive; it clears them first unless the caller knows them
    // `zeroed` (a new segment is). The same limits as create(), and null when the bytes are
    // too few.
    static std::unique_ptr<BitmapContext> over(std::shared_ptr<std::uint8_t> bytes, std::size_t size,
                                               int width, int height, std::size_t bytesPerRow,
                                               bool zeroed = false);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }

    // The graphics state is the fill colour; save pushes it, restore pops it (a restore
    // without a matching save is ignored).
    void saveGState();
    void restoreGState();

    // Straight (unpremultiplied) sRGB components and alpha, each clamped to 0 ... 1. The
    // initial fill colour is opaque black.
    void setFillColor(double red, double green, double blue, double alpha);

    // Fills a rectangle with the fill colour. Rectangles with a negative width or height are
    // taken as the same rectangle the other way round; non-finite ones are ignored.
    void fillRect(const Rect& rect);

    // Draws `image` source-over with its top-left pixel at (x, y), pixel for pixel, clipped
    // to the context.
    void drawImage(const Image& image, int x, int y);

    // Drawing (fills, images, clear) changes only the pixels inside `boxes` (none for an
    // empty list) until resetClip(); each pixel inside gets what it would get without the clip.
    void setClip(const std::vector<PixelBox>& boxes);
    void resetClip() { clip_.reset(); }
    // The clip as disjoint boxes within the context (the whole context when there is none).
    std::vector<PixelBox> clip() const;
    // Makes every pixel (inside the clip) fully transparent, as the context starts.
    void clear();

    const std::uint8_t* data() const { return pixels_.get(); }
    // The pixels to draw into directly, for a drawer that honours the clip itself.
    std::uint8_t* data() { return pixels_.get(); }
    Rgba8 pixel(int x, int y) const;

    // A snapshot of the pixels (with this context's bytes per row); later drawing does not
    // change it.
    ImageRef makeImage() const;
    // The pixels handed over to an image without a copy (the image shares the memory); the
    // context is left empty (zero by zero) and draws nothing after. `opaque`: the caller knows
    // every pixel is opaque.
    ImageRef takeImage(bool opaque = false);

private:
    struct FillColor {
        float r = 0, g = 0, b = 0, a = 1;  // straight
    };
    BitmapContext(int width, int height, std::size_t bytesPerRow, std::shared_ptr<std::uint8_t> pixels,
                  std::size_t size);
    // Calls f(box) for each part of `box` that lies inside the context and the clip.
    template <typename F>
    void forEachClipped(const PixelBox& box, F&& f) const;

    int width_;
    int height_;
    std::size_t bytesPerRow_;
    std::shared_ptr<std::uint8_t> pixels_;
    std::size_t size_;
    FillColor fill_;
    std::vector<FillColor> saved_;
    std::optional<std::vector<PixelBox>> clip_;
};

}  // namespace platform
