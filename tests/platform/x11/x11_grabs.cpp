/*
 * Asks the X server, over one test connection, for active grabs of the keyboard and the pointer on
 * its root, waits for each reply and hands back its status; ungrab releases both.
 */
#include "tests/platform/x11/x11_grabs.h"

#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_test_window.h"

namespace vantorel::testing {

using platform::x11::XcbPtr;

std::uint8_t grabKeyboard(platform::x11::X11Connection& c) {
    XcbPtr<xcb_grab_keyboard_reply_t> r(xcb_grab_keyboard_reply(
        c.xcb(),
        xcb_grab_keyboard(c.xcb(), 0, c.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    // A missing reply counts as not viewable, so a failed request never reads as a granted grab.
    return r ? r->status : std::uint8_t{XCB_GRAB_STATUS_NOT_VIEWABLE};
}

std::uint8_t grabPointer(platform::x11::X11Connection& c) {
    XcbPtr<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(
        c.xcb(),
        xcb_grab_pointer(c.xcb(), 0, c.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                         XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr));
    return r ? r->status : std::uint8_t{XCB_GRAB_STATUS_NOT_VIEWABLE};
}

void ungrab(platform::x11::X11Connection& c) {
    xcb_ungrab_keyboard(c.xcb(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c.xcb(), XCB_CURRENT_TIME);
    // Waits for the server so both grabs are gone before the caller goes on.
    sync(c);
}

}  // namespace vantorel::testing
