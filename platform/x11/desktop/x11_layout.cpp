/*
 * Maps X screen geometry, in pixels from the root's top left with y growing down, to points
 * measured from the primary monitor's bottom left with y growing up and divided by a scale, and
 * maps points back to pixels for pointer warps. nearestMonitor is the shared step: pointer
 * readings, warp targets and docks are all pinned to the monitor closest to them. strutsFrom and
 * strutOfDock produce the reserved strips that visiblePixels then cuts from a monitor, together
 * with the work area.
 */
#include "platform/x11/desktop/x11_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::x11 {

namespace {

// Zero inside; otherwise the distance to the nearest pixel the rectangle holds, whose last column
// is right() - 1: for x 0 and width 100, px 105 gives dx 6.
long long distanceSquared(const PixelRect& r, int px, int py) {
    const long long dx = px < r.x ? r.x - px : (px >= r.right() ? px - (r.right() - 1) : 0);
    const long long dy = py < r.y ? r.y - py : (py >= r.bottom() ? py - (r.bottom() - 1) : 0);
    return dx * dx + dy * dy;
}

// Half-open: rectangles that only touch along an edge do not overlap.
bool overlaps(const PixelRect& a, const PixelRect& b) {
    return std::max(a.x, b.x) < std::min(a.right(), b.right()) &&
           std::max(a.y, b.y) < std::min(a.bottom(), b.bottom());
}

// The largest double below v, so a value placed on a half-open upper edge still falls inside.
double below(double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); }

}  // namespace

std::vector<Strut> strutsFrom(const std::vector<std::uint32_t>& v, int rootWidth, int rootHeight) {
    std::vector<Strut> out;
    auto add = [&](Strut::Side side, std::uint32_t thickness, std::uint32_t start, std::uint32_t end) {
        // A thickness of zero or over 65536 and a reversed range are dropped; range ends are
        // capped at 1 << 20 so the casts to int stay in range.
        if (thickness == 0 || thickness > 1u << 16 || end < start) return;
        out.push_back(Strut{side, static_cast<int>(thickness), static_cast<int>(std::min(start, 1u << 20)),
                            static_cast<int>(std::min(end, 1u << 20))});
    };
    // std::max keeps a root size of zero or less from making the last index negative.
    const auto w = static_cast<std::uint32_t>(std::max(rootWidth, 1) - 1);
    const auto h = static_cast<std::uint32_t>(std::max(rootHeight, 1) - 1);
    // Twelve words give each side a thickness and an inclusive range; four give only thicknesses,
    // and each range then covers the whole root side, from 0 to its last row or column.
    if (v.size() >= 12) {
        add(Strut::Side::Left, v[0], v[4], v[5]);
        add(Strut::Side::Right, v[1], v[6], v[7]);
        add(Strut::Side::Top, v[2], v[8], v[9]);
        add(Strut::Side::Bottom, v[3], v[10], v[11]);
    } else if (v.size() >= 4) {
        add(Strut::Side::Left, v[0], 0, h);
        add(Strut::Side::Right, v[1], 0, h);
        add(Strut::Side::Top, v[2], 0, w);
        add(Strut::Side::Bottom, v[3], 0, w);
    }
    return out;
}

std::optional<Strut> strutOfDock(const PixelRect& dock, const std::vector<PixelRect>& monitors, int rootWidth,
                                 int rootHeight) {
    if (dock.width <= 0 || dock.height <= 0) return std::nullopt;
    // Scale and primary play no part here; the layout only serves to find the monitor nearest the
    // dock's centre.
    const X11Layout layout(monitors, 0, 1);
    const auto index = layout.nearestMonitor(dock.x + dock.width / 2, dock.y + dock.height / 2);
    if (!index) return std::nullopt;
    const PixelRect& m = monitors[*index];
    // A pixel of slack: some panels stand one pixel off the side.
    const bool left = dock.x <= m.x + 1;
    const bool right = dock.right() >= m.right() - 1;
    const bool top = dock.y <= m.y + 1;
    const bool bottom = dock.bottom() >= m.bottom() - 1;
    // Standing: it spans the monitor's height, or it is tall both for its width and for
    // the monitor (an empty tray two pixels wide in a corner is still a top or bottom one).
    const bool upright =
        (left || right) && ((top && bottom) || (dock.height > 2 * dock.width && dock.height * 4 > m.height));
    Strut::Side side;
    if (!upright && (top || bottom)) {
        // A dock that is not upright yet touches both top and bottom gives no side.
        if (top && bottom) return std::nullopt;
        side = top ? Strut::Side::Top : Strut::Side::Bottom;
    } else if (left != right) {
        side = left ? Strut::Side::Left : Strut::Side::Right;
    } else {
        // An upright dock touching both left and right, or neither, gives no side.
        return std::nullopt;
    }
    const bool across = side == Strut::Side::Top || side == Strut::Side::Bottom;
    // A dock deeper than half the monitor on its side is not taken as a panel.
    if (across ? dock.height * 2 > m.height : dock.width * 2 > m.width) return std::nullopt;
    // A strut reserves up to the root's side; beyond a side that another monitor continues
    // it would take that monitor's room as well.
    Strut strip;
    PixelRect reserved;
    switch (side) {
        case Strut::Side::Top:
            strip = Strut{side, dock.bottom(), dock.x, dock.right() - 1};
            reserved = PixelRect{dock.x, 0, dock.width, dock.bottom()};
            break;
        case Strut::Side::Bottom:
            // Thickness counts from the root's edge, not the monitor's: a dock at y 1050 on a
            // 1080-high root gives 30.
            strip = Strut{side, rootHeight - dock.y, dock.x, dock.right() - 1};
            reserved = PixelRect{dock.x, dock.y, dock.width, rootHeight - dock.y};
            break;
        case Strut::Side::Left:
            strip = Strut{side, dock.right(), dock.y, dock.bottom() - 1};
            reserved = PixelRect{0, dock.y, dock.right(), dock.height};
            break;
        case Strut::Side::Right:
            strip = Strut{side, rootWidth - dock.x, dock.y, dock.bottom() - 1};
            reserved = PixelRect{dock.x, dock.y, rootWidth - dock.x, dock.height};
            break;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (i != *index && overlaps(reserved, monitors[i])) return std::nullopt;
    return strip;
}

// A primary index out of range falls back to the first monitor, and a scale that is not finite and
// positive falls back to 1.
X11Layout::X11Layout(std::vector<PixelRect> monitors, std::size_t primary, double scale)
    : monitors_(std::move(monitors)),
      primary_(primary < monitors_.size() ? primary : 0),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1) {}

std::optional<PixelRect> X11Layout::primary() const {
    if (monitors_.empty()) return std::nullopt;
    return monitors_[primary_];
}

Rect X11Layout::toPoints(const PixelRect& r) const {
    const PixelRect p = primary().value_or(PixelRect{});
    // y is flipped against the primary's bottom: with a primary at 0,0 of 1920x1080 and scale 2, a
    // rectangle at y 1040 and 40 high gets y 0 and height 20.
    return Rect{(r.x - p.x) / scale_, (p.bottom() - r.bottom()) / scale_, r.width / scale_,
                r.height / scale_};
}

Rect X11Layout::toTopLeftPoints(const PixelRect& r) const {
    const PixelRect p = primary().value_or(PixelRect{});
    return Rect{(r.x - p.x) / scale_, (r.y - p.y) / scale_, r.width / scale_, r.height / scale_};
}

bool X11Layout::anyMonitorHolds(int px, int py) const {
    return std::any_of(monitors_.begin(), monitors_.end(),
                       [&](const PixelRect& m) { return m.contains(px, py); });
}

std::optional<std::size_t> X11Layout::nearestMonitor(int px, int py) const {
    std::optional<std::size_t> best;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        if (monitors_[i].width <= 0 || monitors_[i].height <= 0) continue;
        const long long d = distanceSquared(monitors_[i], px, py);
        // The strict comparison keeps the lowest index on ties; monitors without area are never
        // chosen, and with none left the result is nullopt.
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

Point X11Layout::pointerToPoints(int px, int py) const {
    const auto index = nearestMonitor(px, py);
    // With no monitor that has area, the raw pixels are only scaled, with y negated.
    if (!index) return Point{static_cast<double>(px) / scale_, static_cast<double>(-py) / scale_};
    const PixelRect& m = monitors_[*index];
    px = std::clamp(px, m.x, m.right() - 1);
    py = std::clamp(py, m.y, m.bottom() - 1);
    const Rect frame = toPoints(m);
    // A nearest monitor was found, so the list is not empty and primary() holds a value.
    const PixelRect p = *primary();
    Point out{(px - p.x) / scale_, (p.bottom() - py) / scale_};
    // Outer edge pixels, with no monitor beyond them, read as the frame's own bounds: on a lone
    // 1920x1080 primary at scale 1, the bottom row 1079 reads 0 rather than 1, and the top row
    // reads just below 1080.
    if (px == m.x && !anyMonitorHolds(px - 1, py)) out.x = frame.minX();
    if (px == m.right() - 1 && !anyMonitorHolds(px + 1, py)) out.x = below(frame.maxX());
    if (py == m.y && !anyMonitorHolds(px, py - 1)) out.y = below(frame.maxY());
    if (py == m.bottom() - 1 && !anyMonitorHolds(px, py + 1)) out.y = frame.minY();
    // Inside, a pixel reads at its own corner; the top row's corner is the frame's top edge,
    // which the monitor does not contain.
    out.x = std::min(out.x, below(frame.maxX()));
    out.y = std::min(out.y, below(frame.maxY()));
    return out;
}

std::pair<int, int> X11Layout::warpTarget(Point topLeft) const {
    const PixelRect p = primary().value_or(PixelRect{});
    // Far-off or undefined points land at the nearest monitor's side (undefined: at 0).
    const auto pixel = [this](double v, int origin) {
        // Non-finite values become 0 and the others are limited before rounding, so llround and
        // the int cast stay in range; at scale 2, an x of 10.3 gives the origin plus 21.
        const double scaled = std::isfinite(v) ? std::clamp(v * scale_, -1e7, 1e7) : 0.0;
        return static_cast<int>(std::clamp<long long>(origin + std::llround(scaled), -(1 << 20), 1 << 20));
    };
    int px = pixel(topLeft.x, p.x);
    int py = pixel(topLeft.y, p.y);
    // Without any monitor that has area, the unclamped pixel is returned.
    if (const auto index = nearestMonitor(px, py)) {
        const PixelRect& m = monitors_[*index];
        px = std::clamp(px, m.x, m.right() - 1);
        py = std::clamp(py, m.y, m.bottom() - 1);
    }
    return {px, py};
}

PixelRect X11Layout::visiblePixels(const PixelRect& monitor, const std::optional<PixelRect>& workArea,
                                   const std::vector<Strut>& struts, int rootWidth, int rootHeight) {
    int left = monitor.x, top = monitor.y, right = monitor.right(), bottom = monitor.bottom();
    // A work area without area is ignored.
    if (workArea && workArea->width > 0 && workArea->height > 0) {
        left = std::max(left, workArea->x);
        top = std::max(top, workArea->y);
        right = std::min(right, workArea->right());
        bottom = std::min(bottom, workArea->bottom());
    }
    // A strut covers rows or columns [start, end] along its side of the X screen. One that
    // shares a single row or column with a monitor belongs to the monitor beside it (panels
    // often give the end of their range one past their last pixel).
    const auto spans = [](int start, int end, int from, int to) {
        // The overlap must be at least two rows or columns: a strut over rows 0 to 1080 beside a
        // monitor starting at row 1080 shares only row 1080 and gives 0.
        return std::min(end, to - 1) - std::max(start, from) >= 1;
    };
    for (const Strut& s : struts) {
        switch (s.side) {
            case Strut::Side::Left:
                // Thicknesses count from the root's sides, so the right and bottom limits are the
                // root's size less the thickness.
                if (spans(s.start, s.end, monitor.y, monitor.bottom())) left = std::max(left, s.thickness);
                break;
            case Strut::Side::Right:
                if (spans(s.start, s.end, monitor.y, monitor.bottom()))
                    right = std::min(right, rootWidth - s.thickness);
                break;
            case Strut::Side::Top:
                if (spans(s.start, s.end, monitor.x, monitor.right())) top = std::max(top, s.thickness);
                break;
            case Strut::Side::Bottom:
                if (spans(s.start, s.end, monitor.x, monitor.right()))
                    bottom = std::min(bottom, rootHeight - s.thickness);
                break;
        }
    }
    // A strut reaching past the opposite limit leaves an empty rectangle rather than a negative
    // size.
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    return PixelRect{left, top, right - left, bottom - top};
}

}  // namespace platform::x11
