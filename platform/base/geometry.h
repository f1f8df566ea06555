#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

// A point in points; which way y grows depends on the coordinate space it is given in.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// An axis-aligned rectangle. Negative sizes are not normalised: every producer in the
// program gives non-negative sizes, and the tests rely on plain field comparison.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Half-open containment: the left and bottom edges belong to the rectangle, the right
    // and top edges do not, so two screens that touch never both contain a point.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // Rectangle containment: an equal rectangle counts as contained.
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }

    bool intersects(const Rect& r) const {
        return r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
    }

    // The common part of two rectangles; the zero rectangle when they do not overlap.
    Rect intersection(const Rect& r) const {
        if (!intersects(r)) return Rect{};
        const double x0 = std::max(minX(), r.minX());
        const double y0 = std::max(minY(), r.minY());
        const double x1 = std::min(maxX(), r.maxX());
        const double y1 = std::min(maxY(), r.maxY());
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
