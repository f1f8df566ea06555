/*
 * Routes one window's button and wheel events to views. A press hit-tests the content and
 * remembers, weakly, the view it hit; drags and the release go to that view, and the wheel goes to
 * whatever lies under the pointer.
 */
#include "platform/ui/pointer_delivery.h"

#include <utility>

namespace platform::ui {

void PointerDelivery::press(const PlatformViewRef& content, Point location) {
    // A press before the last one was released ends that one first.
    if (isTracking()) release(kNowhere);
    content_ = content;
    const auto view = content ? content->hitTest(location) : nullptr;
    // Held weakly, so destroying the view mid-press ends tracking.
    pressed_ = view;
    if (view) view->mouseDownAt(view->convertFromRoot(location));
}

void PointerDelivery::drag(Point location) {
    if (const auto view = pressed_.lock()) view->mouseDraggedAt(locate(*view, location));
}

void PointerDelivery::release(Point location) {
    // pressed_ is cleared before mouseUpAt runs, so a press made from inside it starts fresh.
    if (const auto view = std::exchange(pressed_, {}).lock()) view->mouseUpAt(locate(*view, location));
}

Point PointerDelivery::locate(const PlatformView& view, Point location) const {
    const auto content = content_.lock();
    // Returns kNowhere when the content is gone or the view now sits in another tree.
    if (!content || &view.root() != content.get()) return kNowhere;
    return view.convertFromRoot(location);
}

void PointerDelivery::scroll(const PlatformViewRef& content, Point location, double deltaY) {
    if (const auto view = content ? content->hitTest(location) : nullptr) view->scrollWheel(deltaY);
}

}  // namespace platform::ui
