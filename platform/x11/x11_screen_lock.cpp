/*
 * Decides whether the screen is locked. It first checks the screensaver extension's state, kept
 * current from its notify events. Failing that, it tries to grab the keyboard and pointer on the
 * root and releases at once any grab it gets, and a refusal as already grabbed or frozen counts as
 * locked. The event handler tracks held mouse buttons, so the pointer is not probed while one is
 * down. It also sets reported_ on grab-mode focus and leave events that come after the probe's own
 * requests. An unlocked probe clears reported_, while the saver turning on sets it.
 */
#include "platform/x11/x11_screen_lock.h"

#include <xcb/screensaver.h>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

// Only buttons 1–5 have mask bits in the core state.
constexpr std::uint16_t kButtonMasks =
    XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

std::uint16_t maskOf(std::uint8_t button) {
    // Button 3 maps to MASK_1 << 2, which is MASK_3. Buttons above 5 map to 0 and never count as
    // held.
    return button >= 1 && button <= 5 ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1)) : 0;
}

bool saverActive(std::uint8_t state) {
    // A cycling screensaver counts as active too.
    return state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE;
}

// Whether a grab answer says that another client holds the device.
bool heldElsewhere(std::uint8_t status) {
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}

// Whether a sequence number comes after `mark` (32-bit numbers that wrap).
bool after(std::uint32_t sequence, std::uint32_t mark) {
    // The difference is read as signed, so with mark 0xFFFFFFFF a sequence of 1 gives 2 and is
    // after. An equal sequence gives 0 and is not.
    return static_cast<std::int32_t>(sequence - mark) > 0;
}

}  // namespace

X11ScreenLock::X11ScreenLock(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.xcb();
    // Empty when the server lacks the extension. saverOn_ then stays false, and only the grab
    // probe decides.
    saverEvent_ = connection_.extensionEventBase(&xcb_screensaver_id);
    if (saverEvent_) {
        xcb_screensaver_select_input(c, connection_.root(),
                                     XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
        XcbPtr<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_.root()), nullptr));
        // The state is queried once here; notify events keep it current afterwards.
        saverOn_ = info && saverActive(info->state);
    }
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11ScreenLock::~X11ScreenLock() { connection_.removeEventHandler(handler_); }

bool X11ScreenLock::isLocked() {
    // An active saver answers without sending any request.
    if (saverOn_) return true;
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t root = connection_.root();
    const auto keyboard =
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::optional<xcb_grab_pointer_cookie_t> pointer;
    // The pointer is not probed while a button is held.
    if (!pressHeld_)
        pointer = xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                                   XCB_CURSOR_NONE, XCB_CURRENT_TIME);
    // attemptEnd_ ends at the probe's last request, an ungrab if one was sent. Focus and leave
    // events caused by the probe's own grabs carry sequences up to that request, so report()
    // ignores them.
    attemptEnd_ = pointer ? pointer->sequence : keyboard.sequence;
    // Both grabs are sent before either reply is awaited, so the probe costs one round trip.
    XcbPtr<xcb_grab_keyboard_reply_t> k(xcb_grab_keyboard_reply(c, keyboard, nullptr));
    XcbPtr<xcb_grab_pointer_reply_t> p(pointer ? xcb_grab_pointer_reply(c, *pointer, nullptr) : nullptr);
    if (k && k->status == XCB_GRAB_STATUS_SUCCESS)
        attemptEnd_ = xcb_ungrab_keyboard(c, XCB_CURRENT_TIME).sequence;
    if (p && p->status == XCB_GRAB_STATUS_SUCCESS)
        attemptEnd_ = xcb_ungrab_pointer(c, XCB_CURRENT_TIME).sequence;
    // Only an already-grabbed or frozen answer counts. A missing reply or any other failure does
    // not.
    const bool locked = (k && heldElsewhere(k->status)) || (p && heldElsewhere(p->status));
    // The ungrabs have no reply to wait for, so they are flushed to reach the server now.
    connection_.flush();
    if (!locked) reported_ = false;
    return locked;
}

void X11ScreenLock::handleEvent(const xcb_generic_event_t& event) {
    // The high bit marks events sent by clients and is masked off before comparing types.
    const std::uint8_t type = event.response_type & 0x7f;
    if (saverEvent_ && type == *saverEvent_ + XCB_SCREENSAVER_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_screensaver_notify_event_t&>(event);
        saverOn_ = saverActive(e.state);
        if (saverOn_) reported_ = true;
        return;
    }
    switch (type) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // The state is the buttons' before this event.
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            const std::uint16_t own = maskOf(e.detail);
            // The state holds the buttons before this event. A press of button 1 over state 0
            // makes MASK_1 held, and releasing it over MASK_1 leaves nothing held.
            const std::uint16_t held = type == XCB_BUTTON_PRESS ? (e.state | own) : (e.state & ~own);
            pressHeld_ = (held & kButtonMasks) != 0;
            return;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            // Focus moving because of a grab means some client has just grabbed or still holds the
            // keyboard.
            if (e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) report(event);
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            if (e.mode == XCB_NOTIFY_MODE_GRAB) report(event);
            return;
        }
        default:
            return;
    }
}

void X11ScreenLock::report(const xcb_generic_event_t& event) {
    // Only events after the probe's last request are credited to another client's grab.
    if (after(event.full_sequence, attemptEnd_)) reported_ = true;
}

}  // namespace platform::x11
