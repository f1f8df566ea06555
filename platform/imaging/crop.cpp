/*
 * Crops without copying. The rectangle is cut to the image's extent and taken to its integral
 * extent in the source grid. The result is a view into the same storage, starting at those pixels,
 * with the exact part as its extent.
 */
#include "platform/imaging/crop.h"

#include <cmath>

namespace platform {

ImageRef crop(const ImageRef& image, const Rect& rect) {
    if (!image) return nullptr;
    const Rect part = image->extent().intersection(rect);
    if (part.isEmpty()) return nullptr;
    const Rect grid = Image::integralExtentOf(part);
    const Rect source = image->integralExtent();
    // The part lies inside the extent, so its integral extent lies inside the source grid.
    const long x0 = std::lround(grid.minX() - source.minX());
    const long y0 = std::lround(grid.minY() - source.minY());
    const int w = int(std::lround(grid.width()));
    const int h = int(std::lround(grid.height()));
    if (x0 < 0 || y0 < 0 || x0 + w > image->width() || y0 + h > image->height() || w <= 0 || h <= 0) {
        return nullptr;
    }
    // Adding the source's own offset keeps a crop of a crop pointing at the right bytes.
    const std::size_t offset = image->offset() + std::size_t(y0) * image->bytesPerRow() + std::size_t(x0) * 4;
    return Image::view(image->storage(), offset, w, h, image->bytesPerRow(), part, image->isOpaque());
}

}  // namespace platform
