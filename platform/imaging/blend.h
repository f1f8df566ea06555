#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/imaging/pixel.h"

namespace platform {

// Composites `count` premultiplied pixels of `src` over `dst`, source-over:
// d = s + d * (1 - sa), rounded. Valid premultiplied input cannot overflow a byte.
// A run of opaque source pixels replaces its destination: it is copied as it is.
inline void blendPixelsOver(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t opaque = 0;
        while (i + opaque < count && src[opaque * 4 + kAlphaByte] == 255) ++opaque;
        if (opaque > 0) {
            std::memcpy(dst, src, opaque * 4);
            i += opaque;
            src += opaque * 4;
            dst += opaque * 4;
            continue;
        }
        const unsigned keep = 255u - src[kAlphaByte];
        for (int c = 0; c < 4; ++c) dst[c] = std::uint8_t(src[c] + (dst[c] * keep + 127u) / 255u);
        ++i;
        src += 4;
        dst += 4;
    }
}

}  // namespace platform
