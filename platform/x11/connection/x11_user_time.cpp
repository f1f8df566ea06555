// The time of the requests made for the user: the user's own event's time, else the server's.
#include <chrono>

#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

namespace {

// How long the server may take to tell its time.
constexpr std::chrono::milliseconds kClockLimit{1000};

}  // namespace

xcb_timestamp_t X11Connection::userTime() {
    if (inputTime_ != XCB_CURRENT_TIME && std::chrono::steady_clock::now() < inputAt_ + kInputCause)
        return inputTime_;
    if (lost_) return inputTime_;
    // The server stamps a property change with its time: an empty append to a property of
    // a window of this connection's own changes nothing and reports it.
    if (clockWindow_ == XCB_WINDOW_NONE) {
        clockWindow_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, 0, clockWindow_, root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    const xcb_atom_t property = atom("_VANTOREL_TIME");
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clockWindow_, property, XCB_ATOM_INTEGER, 32, 0,
                        nullptr);
    const xcb_window_t window = clockWindow_;
    const auto event = waitForEvent(
        [window, property](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return p.window == window && p.atom == property;
        },
        kClockLimit);
    if (!event) return inputTime_;
    return reinterpret_cast<const xcb_property_notify_event_t&>(*event).time;
}

}  // namespace platform::x11
