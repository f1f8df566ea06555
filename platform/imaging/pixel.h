#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

// One pixel's colour: 8-bit sRGB components with the colour premultiplied by alpha
// (r, g, b <= a).
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    // Premultiplies a straight (unassociated) colour, rounding to nearest.
    static constexpr Rgba8 fromStraight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        auto mul = [a](std::uint8_t c) {
            const unsigned t = unsigned(c) * a + 128;
            return std::uint8_t((t + (t >> 8)) >> 8);
        };
        return Rgba8{mul(r), mul(g), mul(b), a};
    }

    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// How pixels lie in memory, in every image, bitmap context and captured frame: one
// premultiplied 32-bit word 0xAARRGGBB in this machine's byte order, four bytes a pixel.
// That is the X server's layout for its 24- and 32-bit visuals, pixman's a8r8g8b8 and
// cairo's ARGB32, so pixels pass between them as they are. Pixel bytes are read and written
// through these helpers, and loops over single components use the byte offsets below.
//
// pixman and cairo are handed the bytes as words, and the byte offsets follow a
// little-endian word (bytes B, G, R, A), which is what the program is built for.
static_assert(std::endian::native == std::endian::little, "pixels are laid out for a little-endian machine");
inline constexpr int kBlueByte = 0;
inline constexpr int kGreenByte = 1;
inline constexpr int kRedByte = 2;
inline constexpr int kAlphaByte = 3;

constexpr std::uint32_t pixelWord(Rgba8 c) {
    return std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}
constexpr Rgba8 colourOfWord(std::uint32_t w) {
    return Rgba8{std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w), std::uint8_t(w >> 24)};
}
// The pixel at `p` (which need not be aligned to a word).
inline Rgba8 loadPixel(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return colourOfWord(w);
}
inline void storePixel(std::uint8_t* p, Rgba8 c) {
    const std::uint32_t w = pixelWord(c);
    std::memcpy(p, &w, 4);
}

}  // namespace platform
