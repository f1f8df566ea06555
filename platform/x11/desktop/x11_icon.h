#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/image.h"

namespace platform::x11 {

// The largest icon of a _NET_WM_ICON value (width, height, then rows of straight ARGB words,
// one icon after another), premultiplied; null when the value holds no well-formed icon. An
// icon is at most 1024 pixels a side; the list ends at the first that does not fit.
ImageRef largestIcon(const std::vector<std::uint32_t>& value);

}  // namespace platform::x11
