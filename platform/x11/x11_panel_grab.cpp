// A panel of the program closes once the user turns away from it, and no window manager tells
// of a click on the bare desktop or a dock: while a shown panel is the key window the program
// holds the pointer, as X pop-ups do. The program's own windows still get their events (the
// grab reports to them as usual), so the tray icon takes its second click itself; a press
// anywhere else reaches the panel beyond its edges, ends the grab and turns the program away:
// the panels resign and close, and the focus goes to the window clicked, else back to the
// window that had it before. Escape closes the key panel as well.
#include <algorithm>

#include "platform/runloop/run_loop.h"
#include "platform/x11/x11_applications.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_window_system.h"

namespace platform::x11 {

namespace {

// Another client may hold the pointer a moment longer (the tray that passed the click on).
constexpr double kGrabRetry = 0.05;

}  // namespace

void X11WindowSystem::updateGrab() {
    if (connection_.isLost()) return;
    xcb_window_t wanted = XCB_WINDOW_NONE;
    if (active_ && key_ && key_->isPanel())
        if (const Record* r = find(*key_); r && r->mapped && r->overrideRedirect) wanted = r->id;
    if (wanted == grabbed_) return;
    xcb_connection_t* c = connection_.xcb();
    if (grabbed_ != XCB_WINDOW_NONE) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        grabbed_ = XCB_WINDOW_NONE;
    }
    if (wanted == XCB_WINDOW_NONE) return;
    // Owner events: the program's windows get the pointer's events as they would without
    // the grab; only presses elsewhere come to the panel.
    XcbPtr<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 1, wanted, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        grabbed_ = wanted;
        return;
    }
    if (grabRetryQueued_) return;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!loop) return;
    grabRetryQueued_ = true;
    loop->scheduleTimer(kGrabRetry, false, [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
        if (auto self = weak.lock()) {
            (*self)->grabRetryQueued_ = false;
            (*self)->updateGrab();
        }
    });
}

void X11WindowSystem::clickedOutside(int x, int y) {
    xcb_ungrab_pointer(connection_.xcb(), XCB_CURRENT_TIME);
    grabbed_ = XCB_WINDOW_NONE;
    const xcb_window_t before = focusBefore_;
    const xcb_window_t clicked = clientAt(x, y);
    focusLeftProgram();
    handFocusTo(clicked != XCB_WINDOW_NONE ? clicked : before);
}

xcb_window_t X11WindowSystem::clientAt(int x, int y) {
    const auto [stacking, desktop, desktops] = X11WindowServer::readStacking(connection_);
    if (!stacking) return XCB_WINDOW_NONE;
    for (const ClientInfo& client : readClients(connection_, *stacking, ClientDetail::Full)) {
        if (ownsWindow(client.window) || !X11WindowServer::isOnScreen(client, desktop, desktops)) continue;
        if (!client.frame.contains(x, y)) continue;
        // A dock under the pointer takes no focus: the focus goes back.
        return client.type == ClientInfo::Type::Dock ? xcb_window_t{XCB_WINDOW_NONE} : client.window;
    }
    return XCB_WINDOW_NONE;
}

bool X11WindowSystem::closesPanel(const xcb_key_press_event_t& event) {
    if (!key_ || !key_->isPanel() || !keyboard_ || keyboard_->isEditing() || !keyboard_->isEscape(event))
        return false;
    if (const WindowRef panel = strong(key_)) panel->close();
    return true;
}

}  // namespace platform::x11
