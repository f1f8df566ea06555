#include "src/app/popup_placement.h"

#include <algorithm>

namespace vantorel {

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// `start` moved so that a length of `length` from it lies within [low, high] where it can;
// the low end wins when it cannot.
double keepWithin(double start, double length, double low, double high) {
    return std::max(low, std::min(start, high - length));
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
    double w = std::min(size.width, area.width());
    double h = std::min(size.height, area.height());
    double x = 0;
    double y = 0;
    switch (side) {
        case BarSide::Top: {
            const double top = std::clamp(clearOf.minY(), area.minY(), area.maxY());
            if (top - area.minY() > 0) h = std::min(h, top - area.minY());
            y = keepWithin(top - h, h, area.minY(), area.maxY());
            x = keepWithin(alongTray.x, w, area.minX(), area.maxX());
            break;
        }
        case BarSide::Bottom: {
            const double bottom = std::clamp(clearOf.maxY(), area.minY(), area.maxY());
            if (area.maxY() - bottom > 0) h = std::min(h, area.maxY() - bottom);
            y = keepWithin(bottom, h, area.minY(), area.maxY());
            x = keepWithin(alongTray.x, w, area.minX(), area.maxX());
            break;
        }
        case BarSide::Left: {
            const double left = std::clamp(clearOf.maxX(), area.minX(), area.maxX());
            if (area.maxX() - left > 0) w = std::min(w, area.maxX() - left);
            x = keepWithin(left, w, area.minX(), area.maxX());
            y = keepWithin(alongTray.y, h, area.minY(), area.maxY());
            break;
        }
        case BarSide::Right: {
            const double right = std::clamp(clearOf.minX(), area.minX(), area.maxX());
            if (right - area.minX() > 0) w = std::min(w, right - area.minX());
            x = keepWithin(right - w, w, area.minX(), area.maxX());
            y = keepWithin(alongTray.y, h, area.minY(), area.maxY());
            break;
        }
    }
    return Rect{x, y, w, h};
}

}  // namespace vantorel
