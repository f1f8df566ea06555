// The server's events for the program's windows: exposures, the pointer and the keys routed
// to the views, focus changes, other windows mapped, the window manager's close request.
#include <algorithm>
#include <utility>

#include "platform/runloop/run_loop.h"
#include "platform/ui/hover.h"
#include "platform/ui/platform_view.h"
#include "platform/ui/text_field.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_keyboard.h"
#include "platform/x11/windows/x11_window_surface.h"
#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

namespace {

constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
// Points one notch of the wheel scrolls.
constexpr double kWheelStep = 40;

}  // namespace

Point X11WindowSystem::inContent(Record& r, int x, int y) const {
    // Window pixels (top-left, y down) to the content rectangle's points (bottom-left, y up).
    const double s = scale();
    return Point{x / s, r.window->frame().height() - y / s};
}

std::shared_ptr<ui::PlatformView> X11WindowSystem::viewAt(Record& r, int x, int y) {
    const auto& content = r.window->contentView();
    return content ? content->hitTest(inContent(r, x, y)) : nullptr;
}

void X11WindowSystem::buttonEvent(Record& r, bool down, int x, int y, std::uint8_t button) {
    const WindowRef keep = strong(r.window);
    if (button == kWheelUp || button == kWheelDown) {
        if (down && r.window->isVisible())
            ui::PointerDelivery::scroll(r.window->contentView(), inContent(r, x, y),
                                        button == kWheelDown ? kWheelStep : -kWheelStep);
        return;
    }
    if (button != kLeftButton) return;
    // The server sends the moves and the release after a press to the pressed window (its
    // implicit grab), in that window's coordinates.
    if (!down) {
        delivery_.release(inContent(r, x, y));
        return;
    }
    delivery_.release(ui::PointerDelivery::kNowhere);
    if (!r.window->isVisible()) return;
    if (keyboard_) {
        if (auto field = std::dynamic_pointer_cast<ui::TextFieldView>(viewAt(r, x, y)))
            keyboard_->beginEditing(field);
        else
            keyboard_->endEditing();
    }
    delivery_.press(r.window->contentView(), inContent(r, x, y));
}

void X11WindowSystem::motionEvent(Record& r, int x, int y) {
    if (delivery_.isTracking() && x >= 0) delivery_.drag(inContent(r, x, y));
    std::vector<std::shared_ptr<ui::HoverTrackingView>> now;
    if (r.window->isVisible() && x >= 0 && y >= 0) {
        for (auto v = viewAt(r, x, y); v;) {
            if (auto hover = std::dynamic_pointer_cast<ui::HoverTrackingView>(v)) now.push_back(hover);
            ui::PlatformView* up = v->superview();
            v = up ? up->shared_from_this() : nullptr;
        }
    }
    const auto old = std::exchange(hovered_, {});
    for (const auto& weak : old) {
        const auto view = weak.lock();
        if (!view) continue;
        if (std::find(now.begin(), now.end(), view) == now.end())
            if (auto hover = std::dynamic_pointer_cast<ui::HoverTrackingView>(view)) hover->pointerExited();
    }
    for (const auto& view : now) {
        view->pointerEntered();
        hovered_.push_back(view);
    }
}

void X11WindowSystem::handleEvent(const xcb_generic_event_t& event) {
    // Whatever the event's handlers do may change what a window shows.
    eventsSinceLook_ = true;
    switch (event.response_type & 0x7f) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            Record* r = find(e.window);
            if (!r || e.count != 0) return;
            if (r->surface) r->surface->invalidate();
            draw(*r);
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            const bool down = (event.response_type & 0x7f) == XCB_BUTTON_PRESS;
            Record* r = find(e.event);
            // A press on another window of the program while a panel is key makes that one key.
            if (r && down && panelIsKey(true) && r->window != key_ && r->window->isVisible() &&
                r->window->canBecomeKey())
                makeKey(*r->window);
            if (r) {
                buttonEvent(*r, down, e.event_x, e.event_y, e.detail);
                inputArrived();
            }
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            if (Record* r = find(e.event)) {
                motionEvent(*r, e.event_x, e.event_y);
                inputArrived();
            }
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            if (Record* r = find(e.event)) {
                motionEvent(*r, -1, -1);
                inputArrived();
            }
            return;
        }
        case XCB_KEY_PRESS: {
            const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (keyboard_ && find(e.event)) {
                if (!closesPanel(e)) keyboard_->keyPress(e);
                inputArrived();
            }
            return;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            if (!find(e.event) || e.detail == XCB_NOTIFY_DETAIL_POINTER) return;
            queueFocusCheck();
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            // Another window became the active one: the program may have lost the focus
            // without a window of its own losing it (a desktop mark was its key window).
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window != connection_.root() || e.atom != connection_.atom("_NET_ACTIVE_WINDOW")) return;
            if (active_) queueFocusCheck();
            focusActivatedWindow();
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY: {
            // Both events start with the window that reports and the window concerned.
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event != connection_.root() || ownsWindow(e.window)) return;
            keepAboveEverything();
            if ((event.response_type & 0x7f) == XCB_MAP_NOTIFY) focusActivatedWindow();
            return;
        }
        default:
            return;
    }
}

}  // namespace platform::x11
