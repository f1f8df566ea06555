#pragma once

#include "platform/imaging/image.h"

namespace platform {

// The part of an image inside a rectangle (in the image's coordinates). The result's extent
// is exactly the rectangle's intersection with the image's extent, and keeps its coordinates
// (a crop at (100, 50) has its extent's origin at (100, 50), as a lazily cropped image has).
// Its pixels are the source pixels under that extent's integral extent, shared with the
// source rather than copied. Null for a null image or an empty intersection.
ImageRef crop(const ImageRef& image, const Rect& rect);

}  // namespace platform
