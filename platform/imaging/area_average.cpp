/*
 * Averages premultiplied pixels over a rectangle that may have fractional edges. The rectangle is
 * cut to the image's extent, and the pixel columns and rows under it are found in the image's
 * integral grid. Each pixel is weighted by its column's coverage times its row's coverage. Inner
 * columns of a row are summed as integers; only the two edge columns, and each row, carry
 * fractional weights.
 */
#include "platform/imaging/area_average.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// How much of the unit interval [i, i + 1) lies in [lo, hi).
double coverage(double i, double lo, double hi) {
    return std::max(0.0, std::min(i + 1, hi) - std::max(i, lo));
}

}  // namespace

std::optional<Rgba8> areaAverage(const ImageRef& image, const Rect& rect) {
    if (!image) return std::nullopt;
    const Rect part = image->extent().intersection(rect);
    if (part.isEmpty()) return std::nullopt;
    const Rect grid = image->integralExtent();
    const Rect cover = Image::integralExtentOf(part);
    // Clamping keeps at least one column and one row, all within the bitmap.
    const int x0 = std::clamp(int(cover.minX() - grid.minX()), 0, image->width() - 1);
    const int y0 = std::clamp(int(cover.minY() - grid.minY()), 0, image->height() - 1);
    const int x1 = std::clamp(int(cover.maxX() - grid.minX()), x0 + 1, image->width());
    const int y1 = std::clamp(int(cover.maxY() - grid.minY()), y0 + 1, image->height());

    // The first and last columns may be partly covered; the ones between are whole, so
    // each row is an integer sum plus two weighted edge pixels.
    const double wFirst = coverage(grid.minX() + x0, part.minX(), part.maxX());
    // For a part from x 0.5 to 3.25 over columns 0 to 3: wFirst is 0.5 and wLast is 0.25, with two
    // whole columns between, so the row's area is 2.75, the part's width.
    const double wLast = coverage(grid.minX() + x1 - 1, part.minX(), part.maxX());
    double total[4] = {0, 0, 0, 0};
    double area = 0;
    for (int y = y0; y < y1; ++y) {
        const double wy = coverage(grid.minY() + y, part.minY(), part.maxY());
        if (wy <= 0) continue;
        const std::uint8_t* row = image->row(y);
        std::uint64_t inner[4] = {0, 0, 0, 0};
        for (int x = x0 + 1; x < x1 - 1; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * 4;
            for (int c = 0; c < 4; ++c) inner[c] += p[c];
        }
        double rowSum[4];
        for (int c = 0; c < 4; ++c) {
            rowSum[c] = double(inner[c]) + wFirst * row[std::size_t(x0) * 4 + c];
            // With a single column, its weight is counted once, as wFirst.
            if (x1 - 1 > x0) rowSum[c] += wLast * row[std::size_t(x1 - 1) * 4 + c];
        }
        const double rowArea = (x1 - 1 > x0) ? double(x1 - x0 - 2) + wFirst + wLast : wFirst;
        for (int c = 0; c < 4; ++c) total[c] += wy * rowSum[c];
        area += wy * rowArea;
    }
    // The negated test also rejects a NaN area.
    if (!(area > 0)) return std::nullopt;
    auto mean = [&](int c) { return std::uint8_t(std::clamp(std::lround(total[c] / area), 0L, 255L)); };
    Rgba8 result{mean(kRedByte), mean(kGreenByte), mean(kBlueByte), mean(kAlphaByte)};
    // Keeps every colour component at most alpha, as premultiplied pixels require.
    result.r = std::min(result.r, result.a);
    result.g = std::min(result.g, result.a);
    result.b = std::min(result.b, result.a);
    return result;
}

std::optional<Rgba8> areaAverage(const ImageRef& image) {
    if (!image) return std::nullopt;
    return areaAverage(image, image->extent());
}

}  // namespace platform
