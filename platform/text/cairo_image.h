#pragma once

#include "platform/imaging/image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Conversions between the program's images (premultiplied RGBA bytes) and cairo's image
// surfaces (premultiplied native-endian ARGB words).

// The pixels of an image surface; null for an empty or failed surface.
ImageRef imageFromCairoSurface(cairo_surface_t* surface);
// A new image surface holding `image`'s pixels; the caller destroys it. Null when the image
// is empty or memory runs out.
cairo_surface_t* cairoSurfaceFromImage(const Image& image);

}  // namespace platform
