/*
 * Renders images into packed 4-byte-per-pixel bitmaps covering whole-pixel rectangles. Both
 * ImageRef overloads validate the grid with gridFits; the allocating overload builds a packed
 * buffer and fills it through the buffer-writing overload, which copies source rows and leaves
 * uncovered pixels zeroed.
 */
#include "platform/imaging/imaging_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

namespace {

// Checked before any int conversion, so the later int(grid.width()) and int(grid.height()) stay in
// range and the buffer size stays within kMaxImagePixels * 4.
bool gridFits(const Rect& grid) {
    return std::isfinite(grid.minX()) && std::isfinite(grid.minY()) && grid.width() >= 1 &&
           grid.height() >= 1 && grid.width() <= kMaxImageDimension && grid.height() <= kMaxImageDimension &&
           grid.width() * grid.height() <= double(kMaxImagePixels);
}

}  // namespace

ImageRef ImagingContext::render(const ImageRef& image) const {
    if (!image) return nullptr;
    return render(image, image->integralExtent());
}

ImageRef ImagingContext::render(const ImageRef& image, const Rect& bounds) const {
    if (!image) return nullptr;
    const Rect grid = Image::integralExtentOf(bounds);
    if (!gridFits(grid)) return nullptr;
    // An image that already is that bitmap is handed back as it is: its pixels never change.
    if (image->extent() == grid && image->integralExtent() == grid &&
        image->bytesPerRow() == std::size_t(image->width()) * 4)
        return image;
    const int w = int(grid.width());
    const int h = int(grid.height());
    const std::size_t stride = std::size_t(w) * 4;
    try {
        std::vector<std::uint8_t> pixels(stride * std::size_t(h));
        if (!render(image, grid, pixels.data(), stride)) return nullptr;
        return Image::fromPixels(w, h, stride, std::move(pixels), grid);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool ImagingContext::render(const ImageRef& image, const Rect& bounds, std::uint8_t* destination,
                            std::size_t bytesPerRow) const {
    if (!image || !destination) return false;
    const Rect grid = Image::integralExtentOf(bounds);
    if (!gridFits(grid)) return false;
    const int w = int(grid.width());
    const int h = int(grid.height());
    if (bytesPerRow < std::size_t(w) * 4) return false;

    // Offsets of the destination's first pixel in the source's grid; both grids are whole.
    const Rect source = image->integralExtent();
    // Whole numbers, since both grids are integral: a grid at minX 5 over a source at minX 2 gives
    // dx 3, so destination column 0 reads source column 3.
    const double dx = grid.minX() - source.minX();
    const double dy = grid.minY() - source.minY();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = destination + std::size_t(y) * bytesPerRow;
        // The whole row is cleared first, so columns and rows outside the source stay transparent.
        std::memset(out, 0, std::size_t(w) * 4);
        const double sy = dy + y;
        if (sy < 0 || sy >= image->height()) continue;
        // Clip to destination columns whose source column dx + x lies in [0, width): w 10, source
        // width 8, dx 3 gives first 0, last 5.
        const double first = std::max(0.0, -dx);
        const double last = std::min(double(w), double(image->width()) - dx);
        if (!(last > first)) continue;
        const std::uint8_t* in = image->row(int(sy)) + std::size_t(dx + first) * 4;
        std::memcpy(out + std::size_t(first) * 4, in, std::size_t(last - first) * 4);
    }
    return true;
}

}  // namespace platform
