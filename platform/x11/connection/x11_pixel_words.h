#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::x11 {

// Copies `count` 32-bit pixel words from `from` to `to` (the same place, or places that do
// not overlap), each word's bytes reversed when `swap`: the program's pixels are the server's
// 32-bit words in this machine's byte order, so only a server of the other byte order needs
// more than a copy. The swapping loop is plain enough for the compiler to vectorise.
inline void copyPixelWords(const std::uint8_t* from, std::uint8_t* to, std::size_t count, bool swap) {
    if (!swap) {
        if (from != to) std::memcpy(to, from, count * 4);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, from + i * 4, 4);
        p = __builtin_bswap32(p);
        std::memcpy(to + i * 4, &p, 4);
    }
}

}  // namespace platform::x11
