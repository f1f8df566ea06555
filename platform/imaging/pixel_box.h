#pragma once

#include <algorithm>

namespace platform {

// A rectangle of pixels: columns x0 <= x < x1, rows y0 <= y < y1.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    PixelBox intersect(const PixelBox& o) const {
        return PixelBox{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    // The smallest box holding both (an empty box adds nothing).
    PixelBox unite(const PixelBox& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return PixelBox{std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    PixelBox offset(int dx, int dy) const { return PixelBox{x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

}  // namespace platform
