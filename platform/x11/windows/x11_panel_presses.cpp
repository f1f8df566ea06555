// A panel of the program closes once the user turns away from it, and no window manager tells
// of a click on the bare desktop or a dock. Holding the pointer to see those clicks, as X
// pop-ups often do, would keep a screen locker from locking; instead, while a shown panel is
// the key window, the program hears of every press on the server (X11PressWatch) and looks
// where it landed. A press on a window of the program reaches that window as usual (the tray
// icon takes its second click itself); a press anywhere else turns the program away: the
// panels resign and close, and the focus goes to the window clicked, else back to the window
// that had it before. Escape closes the key panel as well.
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_keyboard.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/desktop/x11_window_server.h"
#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

bool X11WindowSystem::panelIsKey(bool shown) const {
    if (!active_ || !key_ || !key_->isPanel()) return false;
    const auto it = records_.find(key_->windowNumber());
    return it != records_.end() && it->second.wanted && (!shown || it->second.mapped);
}

void X11WindowSystem::updatePressWatch() { presses_.watch(panelIsKey(false)); }

void X11WindowSystem::pressedSomewhere() {
    // A panel held back by a screen lock is not turned away from.
    if (!panelIsKey(true)) return;
    // The deepest window under the pointer, as the press found it (a tray icon lies inside
    // the tray's windows).
    xcb_connection_t* c = connection_.xcb();
    xcb_window_t under = connection_.root();
    int x = 0, y = 0;
    for (xcb_window_t w = connection_.root(); w != XCB_WINDOW_NONE;) {
        XcbPtr<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, w), nullptr));
        if (!p || !p->same_screen) return;
        if (w == connection_.root()) x = p->root_x, y = p->root_y;
        under = w;
        w = p->child;
    }
    if (ownsWindow(under)) return;
    clickedOutside(x, y);
}

void X11WindowSystem::clickedOutside(int x, int y) {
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
