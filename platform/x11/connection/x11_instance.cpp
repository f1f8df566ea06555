#include "platform/x11/connection/x11_instance.h"

#include <string>

#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

xcb_window_t ownerOf(xcb_connection_t* c, xcb_atom_t selection) {
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

X11InstanceSelection::X11InstanceSelection(X11Connection& connection) : connection_(connection) {
    const std::string name = "_VANTOREL_S" + std::to_string(connection.screenNumber());
    const xcb_atom_t selection = connection.atom(name);
    if (selection == XCB_ATOM_NONE) throw X11Error("the X server refused the atom " + name);
    xcb_connection_t* c = connection.xcb();
    window_ = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, 0, window_, connection.root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // Looking for an owner and taking the selection is one step while the server is grabbed:
    // of two runs started at the same moment, exactly one finds it free.
    xcb_grab_server(c);
    const xcb_window_t other = ownerOf(c, selection);
    if (other == XCB_WINDOW_NONE) xcb_set_selection_owner(c, window_, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(c);
    const bool ours = other == XCB_WINDOW_NONE && ownerOf(c, selection) == window_;
    if (!ours) {
        xcb_destroy_window(c, window_);
        connection.flush();
        throw X11AlreadyRunning("Vantorel already runs on the display \"" + connection.displayName() +
                                "\" (screen " + std::to_string(connection.screenNumber()) +
                                "); this one ends");
    }
    connection.flush();
}

X11InstanceSelection::~X11InstanceSelection() {
    // The selection goes with its owner's window.
    xcb_destroy_window(connection_.xcb(), window_);
    connection_.flush();
}

}  // namespace platform::x11
