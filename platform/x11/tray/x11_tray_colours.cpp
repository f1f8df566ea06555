/*
 * Works out the colours a tray icon is drawn in. trayForeground reads the tray's named foreground
 * from its colour property. commonColour takes the most frequent pixel of the tray around an icon.
 * symbolColourOn picks whichever of two fixed symbol colours contrasts more with that background.
 * inColour recolours a picture to that colour.
 */
#include "platform/x11/tray/x11_tray_colours.h"

#include <cmath>
#include <map>

namespace platform::x11 {

namespace {

// The two candidates symbolColourOn chooses between: a near-white for dark panels and a near-black
// for light ones.
constexpr TrayColour kLightSymbol{0xee, 0xee, 0xec};
constexpr TrayColour kDarkSymbol{0x2e, 0x34, 0x36};

double linear(std::uint8_t component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(TrayColour c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

// From 1 for equal luminances to 21 for black against white (1.05 / 0.05); the lighter colour is
// always the numerator, so argument order does not matter.
double contrast(TrayColour a, TrayColour b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

std::optional<TrayColour> trayForeground(const std::vector<std::uint32_t>& values) {
    // Only the first three words, the foreground, are read, but a shorter list counts as no colour
    // at all.
    if (values.size() < 12) return std::nullopt;
    // Keeps the high byte of a 16-bit component, clamped first: 0xffff gives 0xff, 0x8000 gives
    // 0x80, and anything above 0xffff also gives 0xff.
    const auto eight = [](std::uint32_t v) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 0xffff) >> 8);
    };
    return TrayColour{eight(values[0]), eight(values[1]), eight(values[2])};
}

TrayColour commonColour(const std::vector<std::uint32_t>& pixels) {
    std::map<std::uint32_t, std::size_t> counts;
    std::uint32_t best = 0;
    std::size_t most = 0;
    // The top byte is masked off, so pixels differing only there count as one colour; on a tie the
    // colour that first reached the count wins, because only a strictly larger count replaces it.
    for (const std::uint32_t p : pixels)
        if (const std::size_t n = ++counts[p & 0xffffff]; n > most) most = n, best = p & 0xffffff;
    return TrayColour{static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 8),
                      static_cast<std::uint8_t>(best)};
}

TrayColour symbolColourOn(TrayColour background) {
    // On equal contrast the light colour is chosen.
    return contrast(kLightSymbol, background) >= contrast(kDarkSymbol, background) ? kLightSymbol
                                                                                   : kDarkSymbol;
}

ImageRef inColour(const ImageRef& image, TrayColour colour) {
    if (!image) return image;
    const int w = image->width();
    const int h = image->height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    std::uint8_t* out = pixels.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, out += 4) {
            storePixel(out, Rgba8::fromStraight(colour.r, colour.g, colour.b, image->pixel(x, y).a));
        }
    // Rows are packed with no padding, four bytes per pixel.
    return Image::fromPixels(w, h, static_cast<std::size_t>(w) * 4, std::move(pixels));
}

}  // namespace platform::x11
