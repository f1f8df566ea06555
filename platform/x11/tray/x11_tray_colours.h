#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/image.h"

namespace platform::x11 {

// An opaque sRGB colour as a tray shows it.
struct TrayColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const TrayColour&, const TrayColour&) = default;
};

// The foreground of _NET_SYSTEM_TRAY_COLORS (twelve 16-bit components: foreground, error,
// warning, success); absent when the list is shorter.
std::optional<TrayColour> trayForeground(const std::vector<std::uint32_t>& values);

// The colour most of `pixels` have (0xRRGGBB words), the tray's background around an icon:
// neighbours, labels and edges take fewer pixels. Black without pixels.
TrayColour commonColour(const std::vector<std::uint32_t>& pixels);

// The light or the dark symbol colour, whichever stands out more from `background` (the
// higher contrast ratio of their relative luminances), as a desktop's symbolic icons are
// drawn on light and on dark panels.
TrayColour symbolColourOn(TrayColour background);

// A symbolic picture in one colour: every pixel of `image` becomes `colour` at the pixel's
// own alpha (its coverage), whatever colour it had.
ImageRef inColour(const ImageRef& image, TrayColour colour);

}  // namespace platform::x11
