#include "src/app/popup_placement.h"

#include <algorithm>

namespace vantorel {

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// A stretch of one axis: where it starts and how long it is.
struct Span {
    double start = 0;
    double length = 0;
};

// `length` from `start`, moved to lie within [low, high] where it can (the low end wins when
// it cannot) and no longer than that.
Span within(double start, double length, double low, double high) {
    length = std::min(length, high - low);
    return Span{std::max(low, std::min(start, high - length)), length};
}

// `length` next to the stretch [clearStart, clearEnd], after it or before it, within [low,
// high]; cut to the room on that side rather than laid over the stretch.
Span beside(double clearStart, double clearEnd, bool after, double length, double low, double high) {
    if (after) {
        const double from = std::clamp(clearEnd, low, high);
        if (high - from > 0) length = std::min(length, high - from);
        return within(from, length, low, high);
    }
    const double to = std::clamp(clearStart, low, high);
    if (to - low > 0) length = std::min(length, to - low);
    return within(to - length, length, low, high);
}

}  // namespace

BarSide barSideOf(const Rect& button, const std::optional<Rect>& bar, const Rect& frame) {
    if (bar) {
        if (bar->width() >= bar->height())
            return bar->midY() >= frame.midY() ? BarSide::Top : BarSide::Bottom;
        return bar->midX() < frame.midX() ? BarSide::Left : BarSide::Right;
    }
    const double top = frame.maxY() - button.maxY();
    const double bottom = button.minY() - frame.minY();
    const double left = button.minX() - frame.minX();
    const double right = frame.maxX() - button.maxX();
    if (std::min(left, right) < std::min(top, bottom)) return left <= right ? BarSide::Left : BarSide::Right;
    return top <= bottom ? BarSide::Top : BarSide::Bottom;
}

Rect popupFrameAtButton(const Rect& clearOf, BarSide side, Size size, Point alongTray, const Rect& area) {
    Span x;
    Span y;
    if (side == BarSide::Top || side == BarSide::Bottom) {
        x = within(alongTray.x, size.width, area.minX(), area.maxX());
        y = beside(clearOf.minY(), clearOf.maxY(), side == BarSide::Bottom, size.height, area.minY(),
                   area.maxY());
    } else {
        x = beside(clearOf.minX(), clearOf.maxX(), side == BarSide::Left, size.width, area.minX(),
                   area.maxX());
        y = within(alongTray.y, size.height, area.minY(), area.maxY());
    }
    return Rect{x.start, y.start, x.length, y.length};
}

}  // namespace vantorel
