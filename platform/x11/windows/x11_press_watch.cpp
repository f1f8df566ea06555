/*
 * Tells of button presses anywhere on the server through XInput 2 raw events. The constructor
 * checks for the extension at version 2.1 or later and, only then, records the opcode and installs
 * an event handler. watch() switches the raw-press selection on the root on or off. The handler
 * passes on only presses of buttons 1 to 3 while watching.
 */
#include "platform/x11/windows/x11_press_watch.h"

#include <xcb/xinput.h>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// On X, buttons 4 and up are the wheel, so they are not counted.
constexpr std::uint32_t kLastCountedButton = 3;

}  // namespace

X11PressWatch::X11PressWatch(X11Connection& connection, std::function<void()> pressed)
    : connection_(connection), pressed_(std::move(pressed)) {
    xcb_connection_t* c = connection_.xcb();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    // Without the extension, opcode_ stays empty and no handler is installed, so watch() does
    // nothing.
    if (!extension || !extension->present) return;
    // Raw events reach every client that asks, grabs or not, from version 2.1 on; the
    // version the client names decides how the server treats it.
    XcbPtr<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    // For example, a server answering 2.0 ends the setup here, and available() stays false.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return;
    opcode_ = extension->major_opcode;
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11PressWatch::~X11PressWatch() {
    if (handler_) connection_.removeEventHandler(handler_);
    // An empty mask clears the root selection this client made.
    if (watching_ && !connection_.isLost()) select(false);
}

void X11PressWatch::watch(bool on) {
    if (!opcode_ || on == watching_ || connection_.isLost()) return;
    watching_ = on;
    select(on);
}

void X11PressWatch::select(bool on) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                on ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS} : 0};
    xcb_input_xi_select_events(connection_.xcb(), connection_.root(), 1, &selection.head);
    connection_.flush();
}

void X11PressWatch::handleEvent(const xcb_generic_event_t& event) {
    // The watching_ check drops raw events still queued after watching stopped.
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || !watching_) return;
    const auto& e = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    // Generic events of other extensions share the response type, so the extension opcode tells
    // them apart.
    if (e.extension != *opcode_ || e.event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
    if (e.detail < 1 || e.detail > kLastCountedButton) return;
    pressed_();
}

}  // namespace platform::x11
