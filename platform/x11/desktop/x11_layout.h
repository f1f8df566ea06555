#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"

namespace platform::x11 {

// A rectangle of root-window pixels: origin at the top-left of the X screen, y downwards.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool operator==(const PixelRect&) const = default;
};

// What panels reserve along the sides of the X screen (_NET_WM_STRUT_PARTIAL): a thickness
// in pixels and the range of the side it covers (inclusive, as the hint gives it).
struct Strut {
    enum class Side { Left, Right, Top, Bottom } side = Side::Top;
    int thickness = 0;
    int start = 0;
    int end = 0;
};
// The twelve values of the hint (or the four of _NET_WM_STRUT, each covering its whole side).
std::vector<Strut> strutsFrom(const std::vector<std::uint32_t>& values, int rootWidth, int rootHeight);
// The strip a dock window that sets no strut stands in: the side of its monitor (the one
// that holds its middle, else the nearest) that it lies against, as the strut that would
// reserve it. A dock in a corner lies along the top or the bottom unless it stands: more
// than twice as tall as it is wide and taller than a quarter of the monitor; one that touches no side of its
// monitor, reaches more than halfway across it, or stands against a side that another monitor continues
// reserves nothing.
std::optional<Strut> strutOfDock(const PixelRect& dock, const std::vector<PixelRect>& monitors, int rootWidth,
                                 int rootHeight);

// How the monitors lie on the X screen, and the mapping between root pixels and the global
// points the program works in: origin at the bottom-left of the primary monitor, y upwards,
// `scale` pixels a point.
class X11Layout {
public:
    X11Layout() = default;
    // `primary` indexes `monitors`; an empty list stands for no monitors at all.
    X11Layout(std::vector<PixelRect> monitors, std::size_t primary, double scale);

    const std::vector<PixelRect>& monitors() const { return monitors_; }
    std::optional<PixelRect> primary() const;
    std::size_t primaryIndex() const { return primary_; }
    double scale() const { return scale_; }

    // A rectangle in global points (bottom-left origin, y up).
    Rect toPoints(const PixelRect& r) const;
    // A rectangle in points with the origin at the primary monitor's top-left, y down (the
    // window list's bounds).
    Rect toTopLeftPoints(const PixelRect& r) const;

    // The pointer at root pixel (px, py) in global points. A pointer outside every monitor
    // (the X screen may be larger than the monitors) reads as at the nearest point of the
    // nearest monitor. On a side that the pointer cannot cross (no monitor lies beyond it)
    // the pointer reads as touching that side while the monitor still contains it: x or y
    // equal to the minimum on the left and bottom sides, the largest value below the
    // maximum on the right and top sides.
    Point pointerToPoints(int px, int py) const;
    // The root pixel for a warp to `topLeft` (points, origin at the primary monitor's
    // top-left, y down), kept inside the monitor that holds it, else the nearest one.
    std::pair<int, int> warpTarget(Point topLeft) const;

    // The monitor that holds the pixel, else the nearest one; absent without monitors.
    std::optional<std::size_t> nearestMonitor(int px, int py) const;

    // A monitor's visible part: the monitor within the work area, less the struts that
    // reach into it.
    static PixelRect visiblePixels(const PixelRect& monitor, const std::optional<PixelRect>& workArea,
                                   const std::vector<Strut>& struts, int rootWidth, int rootHeight);

private:
    bool anyMonitorHolds(int px, int py) const;

    std::vector<PixelRect> monitors_;
    std::size_t primary_ = 0;
    double scale_ = 1;
};

}  // namespace platform::x11
