#pragma once

#include <xcb/xcb.h>

#include <stdexcept>

#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

// Another run of the program already holds the screen; the message says so in one line.
class X11AlreadyRunning : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one run of the program on a screen of an X display: it owns the selection
// "_VANTOREL_S<screen>" for as long as it lives. A selection belongs to the X server, so a
// second run sees the first wherever either was started from (another host, another user
// session on the same display), and it is given up when the owner's connection ends, also
// by a crash: nothing is left over for the next run to clean.
class X11InstanceSelection {
public:
    // Takes the selection; throws X11AlreadyRunning when another client owns it.
    explicit X11InstanceSelection(X11Connection& connection);
    ~X11InstanceSelection();
    X11InstanceSelection(const X11InstanceSelection&) = delete;
    X11InstanceSelection& operator=(const X11InstanceSelection&) = delete;

private:
    X11Connection& connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

}  // namespace platform::x11
