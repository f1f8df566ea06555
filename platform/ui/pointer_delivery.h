#pragma once

#include <limits>
#include <memory>

#include "platform/base/geometry.h"
#include "platform/ui/platform_view.h"

namespace platform::ui {

// How a window system hands the left button and the scroll wheel of one window to the views
// of its content, whatever the backend: a press goes to the deepest view under the pointer
// that takes it, the pointer's moves while the button is held and the release go to the view
// that took the press (wherever the pointer is then), and the wheel goes to the view under
// the pointer, which passes it on up to the first view that scrolls. Every location is given
// in the points of the window's content rectangle (origin at its bottom-left corner, y up)
// and reaches a view in its own bounds.
class PointerDelivery {
public:
    // A location outside every view: where a release happens whose window has gone.
    static constexpr Point kNowhere{-std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity()};

    void press(const PlatformViewRef& content, Point location);
    void drag(Point location);
    void release(Point location);
    // True between a press that reached a view and its release.
    bool isTracking() const { return !pressed_.expired(); }

    static void scroll(const PlatformViewRef& content, Point location, double deltaY);

private:
    // `location` in the pressed view's bounds; a view that has since left the content it
    // was pressed in is told a place outside itself.
    Point locate(const PlatformView& view, Point location) const;

    std::weak_ptr<PlatformView> content_;
    std::weak_ptr<PlatformView> pressed_;
};

}  // namespace platform::ui
