#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/x11/connection/x11_connection.h"

namespace vantorel::testing {

// An active grab of the keyboard or the pointer on the root, as a client of the test's asks for
// it; the server's answer (XCB_GRAB_STATUS_...). A granted grab holds until ungrab().
std::uint8_t grabKeyboard(platform::x11::X11Connection& c);
std::uint8_t grabPointer(platform::x11::X11Connection& c);
// Lets go of both (a grab not held is no error); synchronised with the server.
void ungrab(platform::x11::X11Connection& c);

}  // namespace vantorel::testing
