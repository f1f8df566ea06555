/*
 * Converts between the program's images and cairo ARGB32 image surfaces, sharing pixel memory
 * where it can. Turning a surface into an image takes a surface reference that is dropped when the
 * last holder of the pixel bytes lets go. Turning an image into a surface attaches a heap copy of
 * the image reference as user data, freed when cairo destroys the surface. Rows that cairo cannot
 * address directly are copied into a fresh surface instead.
 */
#include "platform/text/cairo_image.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace platform {

ImageRef imageFromCairoSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    // Flushing makes pending drawing reach the bytes before they are shared.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (w <= 0 || h <= 0 || stride <= 0 || !data) return nullptr;
    // The extra reference is released by the byte pointer's deleter, so the surface lives as long
    // as the shared bytes are held.
    cairo_surface_reference(surface);
    const std::shared_ptr<const std::uint8_t> bytes(
        data, [surface](const std::uint8_t*) { cairo_surface_destroy(surface); });
    return Image::view(PixelStorage{bytes, std::size_t(stride) * std::size_t(h)}, 0, w, h,
                       std::size_t(stride), Rect{0, 0, double(w), double(h)});
}

namespace {

// A surface of its own with a copy of the pixels, for rows cairo cannot take as they are.
cairo_surface_t* copiedSurface(const Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(data + std::size_t(y) * stride, image.row(y), std::size_t(image.width()) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

cairo_surface_t* cairoSurfaceFromImage(const ImageRef& image) {
    if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image->width());
    // Row lengths that are not a multiple of 4 bytes, or are above 2^30 and so too large for
    // cairo's int stride, are copied instead of wrapped.
    if (image->bytesPerRow() % 4 != 0 || image->bytesPerRow() > std::size_t(1) << 30 || stride <= 0)
        return copiedSurface(*image);
    // cairo only reads a surface it draws from.
    auto* data = const_cast<unsigned char*>(image->data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_ARGB32, image->width(), image->height(), int(image->bytesPerRow()));
    static const cairo_user_data_key_t kImage{};
    auto* kept = new ImageRef(image);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kImage, kept, [](void* p) {
            delete static_cast<ImageRef*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
        // Neither failure path left the copy attached to the surface, so it is freed here along
        // with the surface.
        delete kept;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace platform
