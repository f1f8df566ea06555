/*
 * Picks the largest well-formed icon from a _NET_WM_ICON word list and turns its straight ARGB
 * words into premultiplied pixels.
 */
#include "platform/x11/desktop/x11_icon.h"

namespace platform::x11 {

namespace {

constexpr std::uint32_t kIconSide = 1024;

}  // namespace

ImageRef largestIcon(const std::vector<std::uint32_t>& value) {
    std::size_t best = value.size();
    std::uint64_t bestArea = 0;
    // For example {2, 2, four words, 1, 1, one word} holds icons at 0 and 6, and the first is
    // picked; a zero side, a side over kIconSide or a size past the remaining words ends the scan.
    for (std::size_t at = 0; at + 2 <= value.size();) {
        const std::uint32_t w = value[at], h = value[at + 1];
        if (w == 0 || h == 0 || w > kIconSide || h > kIconSide) break;
        // Both sides are at most 1024, so the area is at most 1 << 20 and the check against the
        // remaining words cannot overflow.
        const std::uint64_t area = std::uint64_t{w} * h;
        if (area > value.size() - at - 2) break;
        if (area > bestArea) bestArea = area, best = at;
        at += 2 + static_cast<std::size_t>(area);
    }
    if (best == value.size()) return nullptr;
    const int w = static_cast<int>(value[best]), h = static_cast<int>(value[best + 1]);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        // Alpha is the top byte, then red, green and blue.
        const std::uint32_t argb = value[best + 2 + i];
        const Rgba8 p =
            Rgba8::fromStraight(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
        storePixel(pixels.data() + i * 4, p);
    }
    return Image::fromPixels(w, h, static_cast<std::size_t>(w) * 4, std::move(pixels));
}

}  // namespace platform::x11
