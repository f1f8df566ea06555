#pragma once

#include <optional>

#include "platform/imaging/image.h"

namespace platform {

// The mean colour of the part of an image inside a rectangle (in the image's coordinates),
// as one premultiplied pixel. Pixels only partly inside the rectangle (or the extent) count
// by the area they have inside it, so the mean is that of the picture over the exact area.
// nullopt for a null image or when the rectangle does not overlap the extent.
std::optional<Rgba8> areaAverage(const ImageRef& image, const Rect& rect);

// The mean colour of the whole extent.
std::optional<Rgba8> areaAverage(const ImageRef& image);

}  // namespace platform
