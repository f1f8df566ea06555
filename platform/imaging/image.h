#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/imaging/pixel.h"
#include "platform/imaging/pixel_box.h"

namespace platform {

class Image;
using ImageRef = std::shared_ptr<const Image>;

// How one frame of a producer's frame after frame (a capture stream) differs from the
// frame it was made from, as the producer knows it: the same pixels everywhere outside
// `areas`. A consumer that still shows the frame before learns what changed without
// comparing the two pictures.
struct FrameChange {
    std::uint64_t frame = 0;     // this frame's number, unique within the process
    std::uint64_t previous = 0;  // the number of the frame it was made from; 0 for none
    // Boxes of the image's pixels, counted from its top-left corner.
    std::vector<PixelBox> areas;

    // A fresh frame number.
    static std::uint64_t nextFrameNumber();
};

// Frees pixel bytes from Image::allocate(): large buffers are mapped pages of their own,
// `mapped` bytes long, returned to the system at once; smaller ones come from malloc.
struct PixelBytesDeleter {
    std::size_t mapped = 0;
    void operator()(std::uint8_t* bytes) const;
};
using PixelBytes = std::unique_ptr<std::uint8_t[], PixelBytesDeleter>;

// Pixel bytes that several images may share: the first byte and the number of bytes.
struct PixelStorage {
    std::shared_ptr<const std::uint8_t> bytes;
    std::size_t size = 0;
};

// An immutable picture: a grid of premultiplied pixels (laid out as pixel.h says) and the
// extent it stands for.
//
// Image space has x growing to the right and y growing downwards: row 0 is the top row.
// The extent is a rectangle in image space; it may have an origin other than (0, 0) (a
// cropped image keeps the coordinates of the part it was cut from) and fractional sizes (a
// scaled image keeps the exact scaled size). The pixel grid always covers the extent's
// integral extent (see integralExtent()): pixel (0, 0) covers the unit square whose top-left
// corner is the integral extent's origin.
//
// Pixels live in a shared buffer, so images that are views of one another (a crop that
// falls on whole pixels) share memory instead of copying it.
class Image {
public:
    // An image of width x height pixels, all of one premultiplied colour, with the extent
    // (0, 0, width, height). Null for non-positive or absurd sizes.
    static ImageRef solid(int width, int height, Rgba8 color);

    // Takes ownership of a pixel buffer of height rows of bytesPerRow bytes, each holding
    // width premultiplied pixels (bytesPerRow >= width * 4; the rest of a row is
    // padding). The extent defaults to (0, 0, width, height); a given extent must have
    // an integral extent of exactly width x height pixels. Null when the buffer, sizes or
    // extent do not fit together.
    static ImageRef fromPixels(int width, int height, std::size_t bytesPerRow,
                               std::vector<std::uint8_t> pixels, std::optional<Rect> extent = std::nullopt);

    // The same for `size` bytes from allocate(), which producers that write every byte use
    // to skip zero-filling large buffers they are about to overwrite anyway.
    static ImageRef fromPixels(int width, int height, std::size_t bytesPerRow, PixelBytes pixels,
                               std::size_t size, std::optional<Rect> extent = std::nullopt);

    // The same pixels, known to be opaque (every alpha 255) by whoever made them, so that
    // drawing them copies rows instead of blending them. The producer vouches for it.
    ImageRef markedOpaque() const;

    // `size` bytes of uninitialised pixel storage; null when memory runs out. Large buffers
    // are pages mapped for them alone, so that freeing one gives its memory back (no heap
    // keeps it) and the system may back them with huge pages: a new screen-sized picture
    // then costs a few page faults instead of thousands. Hand the bytes on with their
    // deleter (PixelBytes::get_deleter()).
    static PixelBytes allocate(std::size_t size);
    // The same, every byte zero. Large buffers come zeroed from the system page by page as
    // they are first written, so a new screen-sized bitmap costs nothing until it is drawn.
    static PixelBytes allocateZeroed(std::size_t size);
    // The bytes of the large buffers from allocate() not yet freed, in the whole process:
    // how many screen-sized pictures are alive.
    static std::size_t largeBytesInUse();

    // A view of width x height pixels of shared storage, starting at byte `offset`. Used by
    // operations that re-label or cut an image without copying it.
    static ImageRef view(PixelStorage storage, std::size_t offset, int width, int height,
                         std::size_t bytesPerRow, Rect extent, bool opaque = false);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const Rect& extent() const { return extent_; }
    // Every pixel is known to be opaque (see markedOpaque); false means "not known".
    bool isOpaque() const { return opaque_; }

    // The smallest rectangle with whole-number edges that holds the extent. Edges within
    // 1e-6 of a whole number count as on it, so 0.3 * 1000 stays 300 pixels, not 301.
    Rect integralExtent() const { return integralExtentOf(extent_); }
    static Rect integralExtentOf(const Rect& extent);

    // The first byte of the top row; rows follow every bytesPerRow() bytes.
    const std::uint8_t* data() const { return storage_.bytes.get() + offset_; }
    const std::uint8_t* row(int y) const { return data() + std::size_t(y) * bytesPerRow_; }
    Rgba8 pixel(int x, int y) const { return loadPixel(row(y) + std::size_t(x) * 4); }

    // The same pixels standing for another extent whose integral extent has the same size.
    ImageRef withExtent(const Rect& extent) const;

    // The same pixels with what their producer knows of their change from its frame
    // before; images made from this one (crops, re-labelled extents) do not carry it.
    ImageRef withChange(std::shared_ptr<const FrameChange> change) const;
    // Absent when the producer said nothing.
    const FrameChange* change() const { return change_.get(); }

    // The storage the pixels live in, and where in it the top row starts.
    const PixelStorage& storage() const { return storage_; }
    std::size_t offset() const { return offset_; }

    // The pixels as a packed buffer (bytes per row = width * 4), for comparisons and writing.
    std::vector<std::uint8_t> packedPixels() const;

private:
    Image(PixelStorage storage, std::size_t offset, int width, int height, std::size_t bytesPerRow,
          Rect extent, bool opaque);

    PixelStorage storage_;
    std::size_t offset_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
    Rect extent_;
    bool opaque_ = false;
    std::shared_ptr<const FrameChange> change_;
};

// The largest width or height in pixels, and the most pixels, any image operation accepts;
// beyond these a request is refused rather than attempted.
inline constexpr int kMaxImageDimension = 1 << 16;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 28;

}  // namespace platform
