#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Composites `count` premultiplied RGBA8 pixels of `src` over `dst`, source-over:
// d = s + d * (1 - sa), rounded. Valid premultiplied input cannot overflow a byte.
inline void blendPixelsOver(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const unsigned keep = 255u - src[3];
        for (int c = 0; c < 4; ++c) dst[c] = std::uint8_t(src[c] + (dst[c] * keep + 127u) / 255u);
    }
}

}  // namespace platform
