// The program's activation and the keyboard focus of its windows, and their stacking
// against the other programs' windows.
#include <algorithm>
#include <chrono>

#include "platform/runloop/run_loop.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_window_system.h"

namespace platform::x11 {

namespace {

// A focus change seen this soon after the program asked for the focus may predate the
// window manager's answer: it does not count as the program losing the focus.
constexpr auto kFocusSettle = std::chrono::milliseconds(500);

}  // namespace

std::optional<xcb_window_t> X11WindowSystem::inputFocus() const {
    xcb_connection_t* c = connection_.xcb();
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply) return std::nullopt;
    return reply->focus;
}

void X11WindowSystem::activateProgram() {
    if (active_) return;
    active_ = true;
    // The window to hand the focus back to: the window manager's active window, else the
    // window that holds the focus.
    focusBefore_ = XCB_WINDOW_NONE;
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    if (active && *active != XCB_WINDOW_NONE && !ownsWindow(*active)) {
        focusBefore_ = *active;
    } else if (const auto focus = inputFocus(); focus && *focus != connection_.root() &&
                                                *focus > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD &&
                                                !ownsWindow(*focus)) {
        focusBefore_ = *focus;
    }
    // Windows hidden while another program had the focus come back.
    std::vector<Window*> hidden;
    for (auto& [id, r] : records_)
        if (r.hiddenByDeactivation) hidden.push_back(r.window);
    for (Window* w : hidden) orderIn(*w, true);
}

void X11WindowSystem::deactivateProgram() {
    if (!active_) return;
    active_ = false;
    const xcb_window_t before = std::exchange(focusBefore_, XCB_WINDOW_NONE);
    for (auto& [id, r] : records_) r.focus = false;
    if (connection_.isLost()) return;
    if (before != XCB_WINDOW_NONE) {
        // The window manager is asked to activate it (raised, its desktop shown), and the
        // focus is set right away too: a window manager that answers with the time of its
        // last event may be refused by the server, whose focus moved later than that.
        sendActiveWindow(before);
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, before, XCB_CURRENT_TIME);
    } else {
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    connection_.flush();
}

void X11WindowSystem::sendActiveWindow(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection_.atom("_NET_ACTIVE_WINDOW");
    // Source 2: asked for on the user's behalf (the user pushed an edge or clicked), which
    // window managers honour without their focus-stealing checks.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void X11WindowSystem::focusLeftProgram() {
    active_ = false;
    focusBefore_ = XCB_WINDOW_NONE;
    for (auto& [id, r] : records_) r.focus = false;
    resignKeyAndMain(key_, main_);
    for (auto& [id, r] : records_) {
        Window& w = *r.window;
        if (!w.isVisible() || !w.hidesOnDeactivate()) continue;
        setVisible(w, false);
        r.wanted = false;
        r.hiddenByDeactivation = true;
        stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    }
    if (keyboard_) keyboard_->endEditing();
    scheduleSync();
}

void X11WindowSystem::checkFocus() {
    focusCheckQueued_ = false;
    const auto focus = inputFocus();
    if (!focus) return;
    if (Record* r = find(*focus)) {
        // The user (or the window manager) focused one of the program's windows.
        if (!active_) activateProgram();
        if (key_ != r->window && r->window->isVisible() && r->window->canBecomeKey()) makeKey(*r->window);
        r->focus = false;
        return;
    }
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < focusAskedAt_ + kFocusSettle) {
        // Asked for moments ago: an activation the window manager had queued before may have
        // taken it. The overlay takes it back (no window manager gives it to it); for the
        // others, look again once the window manager had time to answer.
        if (key_) {
            if (Record* r = find(*key_); r && r->mapped && r->overrideRedirect) {
                xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, r->id, XCB_CURRENT_TIME);
                connection_.flush();
            }
        }
        RunLoop::main().scheduleTimer(std::chrono::duration_cast<Duration>(kFocusSettle), false,
                                      [weak = std::weak_ptr<X11WindowSystem*>(self_)](Timer&) {
                                          if (auto self = weak.lock()) (*self)->checkFocus();
                                      });
        return;
    }
    focusLeftProgram();
}

void X11WindowSystem::showDesktopOf(const Record& r) {
    if (r.overrideRedirect || !r.desktop || *r.desktop == ClientInfo::kAllDesktops) return;
    const auto current =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
            .value(XCB_ATOM_CARDINAL);
    if (!current || *current == *r.desktop) return;
    // Window managers only switch desktops when asked to: activating a window elsewhere
    // merely marks it as wanting attention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection_.root();
    message.type = connection_.atom("_NET_CURRENT_DESKTOP");
    message.data.data32[0] = *r.desktop;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

void X11WindowSystem::focusRecord(Record& r) {
    r.focus = false;
    focusAskedAt_ = std::chrono::steady_clock::now();
    if (r.overrideRedirect) {
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, r.id, XCB_CURRENT_TIME);
    } else {
        // The window manager takes a new window on before it reads this message.
        sendActiveWindow(r.id);
    }
}

void X11WindowSystem::keepAboveEverything() {
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    for (auto& [id, r] : records_)
        if (r.mapped && r.overrideRedirect)
            xcb_configure_window(connection_.xcb(), id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

}  // namespace platform::x11
