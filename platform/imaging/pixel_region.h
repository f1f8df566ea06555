/*
 * Wraps a pixman 32-bit region so that sets of pixel boxes can be united, subtracted, intersected
 * and walked. Every constructor initialises the region and the destructor finalises it. Copying is
 * refused, and a move copies the other's boxes into a fresh region.
 */
#pragma once

#include <pixman.h>

#include <cstdint>

#include "platform/imaging/pixel_box.h"

namespace platform {

// A set of pixels made of boxes (a pixman region), freed with its scope.
struct PixelRegion {
    pixman_region32_t r;
    PixelRegion() { pixman_region32_init(&r); }
    explicit PixelRegion(const PixelBox& b) {
        // An empty box gives an empty region, because unsigned(x1 - x0) of a negative width would
        // wrap to a huge size.
        if (b.empty())
            pixman_region32_init(&r);
        else
            pixman_region32_init_rect(&r, b.x0, b.y0, unsigned(b.x1 - b.x0), unsigned(b.y1 - b.y0));
    }
    ~PixelRegion() { pixman_region32_fini(&r); }
    PixelRegion(const PixelRegion&) = delete;
    PixelRegion& operator=(const PixelRegion&) = delete;
    // The move copies rather than steals, so `o` stays a valid region that its own destructor
    // finalises.
    PixelRegion(PixelRegion&& o) noexcept {
        pixman_region32_init(&r);
        pixman_region32_copy(&r, &o.r);
    }

    void add(const PixelBox& b) {
        // Skipped for the same reason: a negative width cast to unsigned would wrap.
        if (b.empty()) return;
        pixman_region32_union_rect(&r, &r, b.x0, b.y0, unsigned(b.x1 - b.x0), unsigned(b.y1 - b.y0));
    }
    // pixman takes non-const pointers, so `o` is cast for these calls, which only read it.
    void add(const PixelRegion& o) { pixman_region32_union(&r, &r, const_cast<pixman_region32_t*>(&o.r)); }
    void subtract(const PixelRegion& o) {
        pixman_region32_subtract(&r, &r, const_cast<pixman_region32_t*>(&o.r));
    }
    void intersect(const PixelRegion& o) {
        pixman_region32_intersect(&r, &r, const_cast<pixman_region32_t*>(&o.r));
    }
    bool empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r)); }
    // Calls f(box) for each rectangle of the region; returns the pixels they hold.
    template <typename F>
    std::int64_t forEach(F&& f) const {
        int n = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r), &n);
        std::int64_t area = 0;
        for (int i = 0; i < n; ++i) {
            // pixman boxes are (x1, y1, x2, y2) with x2 and y2 exclusive, which maps directly onto
            // x0, y0, x1, y1; for example the box (2, 3)-(5, 7) counts 3 * 4 = 12 pixels.
            const PixelBox b{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
            // The sum is 64-bit so that many large boxes cannot overflow an int.
            area += std::int64_t(b.x1 - b.x0) * (b.y1 - b.y0);
            f(b);
        }
        return area;
    }
};

}  // namespace platform
