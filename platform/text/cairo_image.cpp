#include "platform/text/cairo_image.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

ImageRef imageFromCairoSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (w <= 0 || h <= 0 || !data) return nullptr;
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + std::ptrdiff_t(y) * stride;
        std::uint8_t* out = pixels.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            std::uint32_t argb;
            std::memcpy(&argb, row + std::size_t(x) * 4, 4);
            out[0] = std::uint8_t(argb >> 16);
            out[1] = std::uint8_t(argb >> 8);
            out[2] = std::uint8_t(argb);
            out[3] = std::uint8_t(argb >> 24);
        }
    }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(pixels));
}

cairo_surface_t* cairoSurfaceFromImage(const Image& image) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = image.row(y);
        unsigned char* row = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < w; ++x, in += 4) {
            const std::uint32_t argb = std::uint32_t(in[3]) << 24 | std::uint32_t(in[0]) << 16 |
                                       std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]);
            std::memcpy(row + std::size_t(x) * 4, &argb, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace platform
