#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/image.h"

namespace platform::test_images {

// An opaque image whose pixels hold their own coordinates: red = x, green = y, and `blue`.
inline ImageRef coordinateImage(int w, int h, std::uint8_t blue = 0) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            storePixel(p, Rgba8{std::uint8_t(x), std::uint8_t(y), blue, 255});
        }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

// An opaque image white left of column `edge` and black from it on.
inline ImageRef stepEdgeImage(int w, int h, int edge) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            const std::uint8_t v = x < edge ? 255 : 0;
            storePixel(p, Rgba8{v, v, v, 255});
        }
    return Image::fromPixels(w, h, std::size_t(w) * 4, std::move(px));
}

}  // namespace platform::test_images
