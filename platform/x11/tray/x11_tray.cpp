/*
 * Finds this screen's system tray as the owner of the _NET_SYSTEM_TRAY_S selection and reads its
 * visual, orientation and colours. It also sends dock requests for icon windows to it. The tray is
 * looked for again when the root receives a MANAGER message for that selection, and when the known
 * tray's window is destroyed. look compares the found owner's window with the one held. Only on a
 * difference does it replace the record and call the change handler. composited asks each time
 * whether the screen's compositing selection has an owner.
 */
#include "platform/x11/tray/x11_tray.h"

#include <string>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// The system tray protocol's opcode for a dock request.
constexpr std::uint32_t kRequestDock = 0;
// Any other orientation value, or none at all, counts as horizontal.
constexpr std::uint32_t kVerticalOrientation = 1;

}  // namespace

X11Tray::X11Tray(X11Connection& connection, ChangeHandler changed)
    : connection_(connection), changed_(std::move(changed)) {
    connection_.internAtoms({"MANAGER", "_NET_SYSTEM_TRAY_OPCODE", "_NET_SYSTEM_TRAY_VISUAL",
                             "_NET_SYSTEM_TRAY_ORIENTATION", "_NET_SYSTEM_TRAY_COLORS"});
    // The screen number completes both selection names: screen 0 asks for _NET_SYSTEM_TRAY_S0 and
    // _NET_WM_CM_S0.
    const std::string screen = std::to_string(connection_.screenNumber());
    selection_ = connection_.atom("_NET_SYSTEM_TRAY_S" + screen);
    compositor_ = connection_.atom("_NET_WM_CM_S" + screen);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // A tray announces itself to the root window's structure listeners. Listen before
    // looking, so that one starting in between is not missed.
    connection_.selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    manager_ = findManager();
}

X11Tray::~X11Tray() { connection_.removeEventHandler(handler_); }

std::optional<X11Tray::Manager> X11Tray::findManager() {
    xcb_connection_t* c = connection_.xcb();
    // A blocking round trip; a failed request yields no reply, which is treated like no owner.
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    // Its window's end is the tray's end. A window that is already gone refuses the mask.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The checked request waits for the server's verdict. Once accepted, the tray window's
    // destruction reaches handleEvent.
    XcbPtr<xcb_generic_error_t> refused(xcb_request_check(
        c, xcb_change_window_attributes_checked(c, owner->owner, XCB_CW_EVENT_MASK, &mask)));
    if (refused) return std::nullopt;
    Manager m;
    m.window = owner->owner;
    // All three requests go out before any answer is awaited, so they share one round trip.
    PropertyRequest visual(connection_, m.window, connection_.atom("_NET_SYSTEM_TRAY_VISUAL"), 1);
    PropertyRequest orientation(connection_, m.window, connection_.atom("_NET_SYSTEM_TRAY_ORIENTATION"), 1);
    PropertyRequest colours(connection_, m.window, connection_.atom("_NET_SYSTEM_TRAY_COLORS"), 12);
    // A missing or zero visual leaves the record's default in place.
    if (const auto id = visual.get().value(XCB_ATOM_VISUALID); id && *id != 0) m.visual = *id;
    m.vertical = orientation.get().value(XCB_ATOM_CARDINAL) == kVerticalOrientation;
    // The foreground is set only when the tray publishes CARDINAL colour values.
    if (const auto values = colours.get().values(XCB_ATOM_CARDINAL)) m.foreground = trayForeground(*values);
    return m;
}

bool X11Tray::composited() const {
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositor_), nullptr));
    // Not cached: a compositor that starts or stops is seen on the next call.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11Tray::look() {
    auto found = findManager();
    const auto window = [](const std::optional<Manager>& m) {
        return m ? m->window : xcb_window_t{XCB_WINDOW_NONE};
    };
    // Both absent, or the same window, is no change. A tray replaced by a new owner shows a
    // different window id, so the new record is taken.
    if (window(found) == window(manager_)) return false;
    manager_ = std::move(found);
    // The handler runs after manager_ is replaced, so it sees the new tray, or none.
    if (changed_) changed_();
    return true;
}

void X11Tray::requestDock(xcb_window_t icon) {
    // Without a tray the request is dropped, not queued; the icon is offered again once a tray
    // appears.
    if (!manager_) return;
    connection_.sendClientMessage(manager_->window, manager_->window,
                                  connection_.atom("_NET_SYSTEM_TRAY_OPCODE"),
                                  {XCB_CURRENT_TIME, kRequestDock, icon});
    // Flushed at once, since the tray embeds the icon only after it receives this message.
    connection_.flush();
}

void X11Tray::handleEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // MANAGER messages carry the selection atom in their second value; announcements for
            // other selections, such as another screen's tray, are ignored.
            if (m.window == connection_.root() && m.type == connection_.atom("MANAGER") && m.format == 32 &&
                m.data.data32[1] == selection_)
                look();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            // Destruction of any other window, the program's own icons included, does not start a
            // new search.
            if (manager_ && d.window == manager_->window) look();
            break;
        }
        default:
            break;
    }
}

}  // namespace platform::x11
