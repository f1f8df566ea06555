#pragma once

#include "platform/imaging/image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// The program's images and cairo's ARGB32 image surfaces hold their pixels alike
// (premultiplied 0xAARRGGBB words in this machine's byte order), so each wraps the other's
// bytes instead of copying them.

// The pixels of an ARGB32 image surface as an image that shares them, and keeps the surface
// alive while it lives: nothing may draw on the surface again while the image is kept. Null
// for an empty or failed surface, or one of another format.
ImageRef imageFromCairoSurface(cairo_surface_t* surface);
// An image surface showing `image`'s pixels, for drawing from (nothing may draw on it); it
// keeps the image alive. The caller destroys it. Null when the image is empty or cairo
// refuses the surface.
cairo_surface_t* cairoSurfaceFromImage(const ImageRef& image);

}  // namespace platform
