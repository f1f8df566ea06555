#include "platform/x11/desktop/x11_pointer.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_screen_list.h"

namespace platform::x11 {

X11Pointer::X11Pointer(X11Connection& connection, const X11ScreenList& screens)
    : connection_(connection), screens_(screens) {
    xcb_connection_t* c = connection_.xcb();
    if (connection_.extensionEventBase(&xcb_xfixes_id)) {
        // The version must be asked for before the cursor requests are taken.
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        xfixes_ = version && version->major_version >= 4;
    }
}

Point X11Pointer::location() const {
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr));
    // Without an answer (the connection broke) the last location stands.
    if (!reply) {
        connection_.checkConnection();
        return last_;
    }
    last_ = screens_.layout().pointerToPoints(reply->root_x, reply->root_y);
    lastPixel_ = {reply->root_x, reply->root_y};
    return last_;
}

void X11Pointer::warp(Point topLeft) {
    const auto target = screens_.layout().warpTarget(topLeft);
    const auto pixel = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    if (lastPixel_) {
        // A warp is worked out from the location last read, a round trip and a tick ago; the
        // hand may have moved the pointer since. Moving it by the difference keeps that move,
        // where putting it on the target would undo it.
        xcb_warp_pointer(connection_.xcb(), XCB_WINDOW_NONE, XCB_WINDOW_NONE, 0, 0, 0, 0,
                         pixel(target.first - lastPixel_->first), pixel(target.second - lastPixel_->second));
    } else {
        xcb_warp_pointer(connection_.xcb(), XCB_WINDOW_NONE, connection_.root(), 0, 0, 0, 0,
                         pixel(target.first), pixel(target.second));
    }
    // Until the next read, the pointer is where this warp meant to put it.
    lastPixel_ = target;
    connection_.flush();
}

void X11Pointer::hideCursor() {
    ++hidden_;
    if (xfixes_) xcb_xfixes_hide_cursor(connection_.xcb(), connection_.root());
    connection_.flush();
}

void X11Pointer::showCursor() {
    if (hidden_ == 0) return;
    --hidden_;
    if (xfixes_) xcb_xfixes_show_cursor(connection_.xcb(), connection_.root());
    connection_.flush();
}

}  // namespace platform::x11
