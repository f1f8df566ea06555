/*
 * Judges whether the screen is locked from two signals: the screensaver state, read at start and
 * kept current by its events, and a probe that tries to grab the keyboard and pointer on a 1×1
 * input-only window and at once releases any grab it wins. A grab refused because another client
 * holds the device reads as locked. reported_ is raised by the saver turning on and by focus or
 * crossing events caused by grabs, and is cleared when isLocked finds nothing held.
 */
#include "platform/x11/desktop/x11_screen_lock.h"

#include <xcb/screensaver.h>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

bool saverActive(std::uint8_t state) {
    return state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE;
}

// Whether a grab answer says that another client holds the device.
bool heldBy(std::uint8_t status) {
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

}  // namespace

X11ScreenLock::X11ScreenLock(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.xcb();
    probe_ = xcb_generate_id(c);
    // Placed at (-1,-1) and never mapped; it only serves as the window the probe grabs with.
    xcb_create_window(c, 0, probe_, connection_.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    saverEvent_ = connection_.extensionEventBase(&xcb_screensaver_id);
    if (saverEvent_) {
        xcb_screensaver_select_input(c, connection_.root(),
                                     XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
        XcbPtr<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_.root()), nullptr));
        // Notifications report only later changes, so the current state is read once here; no
        // reply counts as off.
        saverOn_ = info && saverActive(info->state);
    }
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11ScreenLock::~X11ScreenLock() {
    connection_.removeEventHandler(handler_);
    // On a lost connection no request is sent to destroy the probe.
    if (!connection_.isLost()) {
        xcb_destroy_window(connection_.xcb(), probe_);
        connection_.flush();
    }
}

X11ScreenLock::Held X11ScreenLock::heldElsewhere() {
    if (connection_.isLost()) return {};
    xcb_connection_t* c = connection_.xcb();
    // Both grabs are sent before either reply is awaited, so one round trip covers both.
    const auto keyboard =
        xcb_grab_keyboard(c, 0, probe_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const auto pointer = xcb_grab_pointer(c, 0, probe_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                          XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
    XcbPtr<xcb_grab_keyboard_reply_t> k(xcb_grab_keyboard_reply(c, keyboard, nullptr));
    XcbPtr<xcb_grab_pointer_reply_t> p(xcb_grab_pointer_reply(c, pointer, nullptr));
    // A server that grants a grab on an unmapped window gets it back at once.
    if (k && k->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (p && p->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    connection_.flush();
    // A missing reply counts as not held.
    return Held{k && heldBy(k->status), p && heldBy(p->status)};
}

bool X11ScreenLock::isLocked() {
    // An active saver answers without a probe.
    if (saverOn_) return true;
    const Held held = heldElsewhere();
    const bool locked = held.keyboard || held.pointer;
    // reported_ is cleared only once a probe finds both devices free.
    if (!locked) reported_ = false;
    return locked;
}

// Here only a held keyboard counts; a held pointer alone does not.
bool X11ScreenLock::lockerUp() { return saverOn_ || heldElsewhere().keyboard; }

void X11ScreenLock::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (saverEvent_ && type == *saverEvent_ + XCB_SCREENSAVER_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_screensaver_notify_event_t&>(event);
        saverOn_ = saverActive(e.state);
        if (saverOn_) reported_ = true;
        return;
    }
    switch (type) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            // Focus changes caused by a grab are remembered in reported_.
            if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) reported_ = true;
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            if (e.mode == XCB_NOTIFY_MODE_GRAB) reported_ = true;
            return;
        }
        default:
            return;
    }
}

}  // namespace platform::x11
