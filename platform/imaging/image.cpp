/*
 * Builds and re-labels immutable images over pixel storage that several images can share. Every
 * path that makes an image goes through view(), which checks the sizes, the row stride, the buffer
 * length and that the extent's integral extent matches the pixel grid; the only exception is
 * withChange(), which copies the fields of an existing image. allocate() gives malloc memory or,
 * on Linux for 1 MiB and more, private anonymous mappings whose page-rounded lengths are summed in
 * a process-wide atomic counter that the deleter reduces again.
 */
#include "platform/imaging/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {

// Counts only mapped buffers, by their page-rounded length: allocate() adds to it and
// PixelBytesDeleter subtracts from it.
std::atomic<std::size_t> largeBytes{0};

// The product is taken in 64 bits, so 65536 x 65536 cannot overflow int before it is compared.
bool sizeIsAcceptable(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           std::int64_t(width) * height <= kMaxImagePixels;
}

}  // namespace

Image::Image(PixelStorage storage, std::size_t offset, int width, int height, std::size_t bytesPerRow,
             Rect extent, bool opaque)
    : storage_(std::move(storage)),
      offset_(offset),
      width_(width),
      height_(height),
      bytesPerRow_(bytesPerRow),
      extent_(extent),
      opaque_(opaque) {}

Rect Image::integralExtentOf(const Rect& extent) {
    constexpr double kSlack = 1e-6;
    // With the slack, an edge at 300.0000001 ceils to 300 rather than 301, and one at 4.9999999
    // floors to 5. The max() below keeps the sizes from coming out negative.
    const double x0 = std::floor(extent.minX() + kSlack);
    const double y0 = std::floor(extent.minY() + kSlack);
    const double x1 = std::ceil(extent.maxX() - kSlack);
    const double y1 = std::ceil(extent.maxY() - kSlack);
    return Rect{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

ImageRef Image::solid(int width, int height, Rgba8 color) {
    if (!sizeIsAcceptable(width, height)) return nullptr;
    const std::size_t bytesPerRow = std::size_t(width) * 4;
    std::vector<std::uint8_t> pixels(bytesPerRow * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); i += 4) storePixel(pixels.data() + i, color);
    const ImageRef image = fromPixels(width, height, bytesPerRow, std::move(pixels));
    // Only an alpha of 255 lets the result be marked opaque, and markedOpaque() makes a second
    // view over the same storage.
    return image && color.a == 255 ? image->markedOpaque() : image;
}

ImageRef Image::fromPixels(int width, int height, std::size_t bytesPerRow, std::vector<std::uint8_t> pixels,
                           std::optional<Rect> extent) {
    if (!sizeIsAcceptable(width, height)) return nullptr;
    if (bytesPerRow < std::size_t(width) * 4) return nullptr;
    // The last row needs only width * 4 bytes, not a full stride. For example, width 10, height 3
    // and stride 48 need 48 * 2 + 40 = 136 bytes. Height is at least 1 here, so height - 1 cannot
    // wrap.
    if (pixels.size() < bytesPerRow * std::size_t(height - 1) + std::size_t(width) * 4) return nullptr;
    const Rect ext = extent.value_or(Rect{0, 0, double(width), double(height)});
    // The vector lives on inside the shared holder; the storage points at its bytes.
    auto holder = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    PixelStorage storage{std::shared_ptr<const std::uint8_t>(holder, holder->data()), holder->size()};
    return view(std::move(storage), 0, width, height, bytesPerRow, ext);
}

ImageRef Image::fromPixels(int width, int height, std::size_t bytesPerRow, PixelBytes pixels,
                           std::size_t size, std::optional<Rect> extent) {
    if (!pixels) return nullptr;
    const Rect ext = extent.value_or(Rect{0, 0, double(width), double(height)});
    // The deleter is copied before release(), so the shared owner frees the bytes the way they
    // were allocated (munmap or free). If view() refuses them, that owner is the last one and the
    // buffer is freed at once.
    const PixelBytesDeleter deleter = pixels.get_deleter();
    std::shared_ptr<std::uint8_t> shared(pixels.release(), deleter);
    PixelStorage storage{std::shared_ptr<const std::uint8_t>(shared, shared.get()), size};
    return view(std::move(storage), 0, width, height, bytesPerRow, ext);
}

void PixelBytesDeleter::operator()(std::uint8_t* bytes) const {
#if defined(__linux__)
    // A non-zero length marks a mapping. Elsewhere, or when the length is zero, the bytes came
    // from malloc.
    if (mapped) {
        largeBytes -= mapped;
        munmap(bytes, mapped);
        return;
    }
#endif
    std::free(bytes);
}

PixelBytes Image::allocate(std::size_t size) {
    // A zero size is refused, and so is anything above the largest image's pixel bytes plus one
    // page.
    if (size == 0 || size > std::size_t(kMaxImagePixels) * 4 + 4096) return nullptr;
    constexpr std::size_t kLarge = std::size_t(1) << 20;
#if defined(__linux__)
    if (size >= kLarge) {
        // For example, a request of 1048577 bytes maps 1052672, and the counter records that
        // mapped length.
        const std::size_t page = 4096, mapped = (size + page - 1) / page * page;
        void* bytes = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED) return nullptr;
        largeBytes += mapped;
#if defined(MADV_HUGEPAGE)
        madvise(bytes, mapped, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
        return PixelBytes(static_cast<std::uint8_t*>(bytes), PixelBytesDeleter{mapped});
    }
#endif
    // The deleter's length stays 0 here, so free() releases these bytes. A failed malloc gives
    // null PixelBytes.
    return PixelBytes(static_cast<std::uint8_t*>(std::malloc(size)));
}

PixelBytes Image::allocateZeroed(std::size_t size) {
    PixelBytes bytes = allocate(size);
    // Mapped pages are zero already; only heap memory needs clearing.
    if (bytes && bytes.get_deleter().mapped == 0) std::memset(bytes.get(), 0, size);
    return bytes;
}

std::size_t Image::largeBytesInUse() { return largeBytes; }

ImageRef Image::view(PixelStorage storage, std::size_t offset, int width, int height, std::size_t bytesPerRow,
                     Rect extent, bool opaque) {
    if (!storage.bytes || !sizeIsAcceptable(width, height)) return nullptr;
    if (bytesPerRow < std::size_t(width) * 4) return nullptr;
    const std::size_t needed = bytesPerRow * std::size_t(height - 1) + std::size_t(width) * 4;
    // Testing offset > size first keeps size - offset from wrapping around.
    if (offset > storage.size || storage.size - offset < needed) return nullptr;
    if (!std::isfinite(extent.minX()) || !std::isfinite(extent.minY()) || !std::isfinite(extent.maxX()) ||
        !std::isfinite(extent.maxY())) {
        return nullptr;
    }
    const Rect integral = integralExtentOf(extent);
    // An extent of (0.5, 0, 10, 4) has the integral extent (0, 0, 11, 4), so it needs an 11 x 4
    // grid; a 10 x 4 grid is refused.
    if (integral.width() != width || integral.height() != height) return nullptr;
    return ImageRef(new Image(std::move(storage), offset, width, height, bytesPerRow, extent, opaque));
}

ImageRef Image::withExtent(const Rect& extent) const {
    // This goes through view(), so the new image keeps the storage and the opacity but not the
    // frame change.
    return view(storage_, offset_, width_, height_, bytesPerRow_, extent, opaque_);
}

ImageRef Image::withChange(std::shared_ptr<const FrameChange> change) const {
    // This skips view()'s checks, because the fields come from an image that already passed them.
    std::shared_ptr<Image> image(
        new Image(storage_, offset_, width_, height_, bytesPerRow_, extent_, opaque_));
    image->change_ = std::move(change);
    return image;
}

std::uint64_t FrameChange::nextFrameNumber() {
    static std::atomic<std::uint64_t> next{1};
    // The counter starts at 1, so 0 stays free to mean "none" in FrameChange::previous. Relaxed
    // order is enough, since fetch_add alone makes each number distinct across threads.
    return next.fetch_add(1, std::memory_order_relaxed);
}

ImageRef Image::markedOpaque() const {
    return view(storage_, offset_, width_, height_, bytesPerRow_, extent_, true);
}

std::vector<std::uint8_t> Image::packedPixels() const {
    const std::size_t packedRow = std::size_t(width_) * 4;
    std::vector<std::uint8_t> out(packedRow * std::size_t(height_));
    // row(y) applies the offset and the stride, and only width * 4 bytes of each row are copied,
    // which drops the padding.
    for (int y = 0; y < height_; ++y) std::memcpy(out.data() + packedRow * std::size_t(y), row(y), packedRow);
    return out;
}

}  // namespace platform
