// The program's activation and the keyboard focus of its windows, and their stacking
// against the other programs' windows.
#include <algorithm>
#include <chrono>

#include "platform/runloop/run_loop.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_keyboard.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/windows/x11_raise_policy.h"
#include "platform/x11/windows/x11_window_system.h"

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

std::optional<xcb_window_t> X11WindowSystem::othersFocus() const {
    // The window manager's active window, else the window that holds the focus.
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    if (active && *active != XCB_WINDOW_NONE && !ownsWindow(*active)) return *active;
    const auto focus = inputFocus();
    if (focus && *focus != connection_.root() && *focus > XCB_INPUT_FOCUS_FOLLOW_KEYBOARD &&
        !ownsWindow(*focus))
        return *focus;
    return std::nullopt;
}

void X11WindowSystem::activateProgram() {
    // The window to hand the focus back to. It is read on every activation: the program
    // counts as active while a desktop mark it brought forward is its key window, which
    // holds no focus, and the user may have turned to another window since.
    const auto other = othersFocus();
    if (!active_) focusBefore_ = XCB_WINDOW_NONE;
    if (other) focusBefore_ = *other;
    if (active_) return;
    active_ = true;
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
    updatePressWatch();
    // The focus goes back at the end of this turn of the loop, unless the program asked
    // for another window to be activated meanwhile (the application of a clicked card): two
    // activations at the time of one click leave some window managers with the first.
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!loop) return handFocusTo(before);
    loop->async(
        [weak = std::weak_ptr<X11WindowSystem*>(self_), before, asked = connection_.activationRequests()] {
            const auto self = weak.lock();
            if (!self) return;
            X11WindowSystem& windows = **self;
            if (windows.active_ || windows.connection_.activationRequests() != asked) return;
            windows.handFocusTo(before);
        });
}

void X11WindowSystem::handFocusTo(xcb_window_t window) {
    if (connection_.isLost()) return;
    if (window != XCB_WINDOW_NONE) {
        // The window manager is asked to activate it (raised, its desktop shown).
        X11Applications::requestActivation(connection_, window);
    } else {
        xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    connection_.flush();
}

void X11WindowSystem::focusActivatedWindow() {
    // The window manager's own focus change for the window the program asked it to activate,
    // stamped with the time of its last event, may have been refused by the server (the
    // program's window that had the focus went later), or the window manager switched to the
    // window's desktop and left the focus with nobody: once the window is shown and named
    // active, or nothing is, the focus follows, while the program is not active.
    const xcb_window_t asked = connection_.pendingActivation();
    if (active_ || asked == XCB_WINDOW_NONE || ownsWindow(asked)) return;
    xcb_connection_t* c = connection_.xcb();
    const auto attributes = xcb_get_window_attributes(c, asked);
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    XcbPtr<xcb_get_window_attributes_reply_t> shown(xcb_get_window_attributes_reply(c, attributes, nullptr));
    if (!shown || shown->map_state != XCB_MAP_STATE_VIEWABLE) return;
    if (active && *active != asked && *active != XCB_WINDOW_NONE) return;
    const auto focus = inputFocus();
    if (!focus || *focus == asked) return;
    const bool nobody =
        *focus <= XCB_INPUT_FOCUS_POINTER_ROOT || *focus == connection_.root() || ownsWindow(*focus);
    if (!nobody) return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, asked, XCB_CURRENT_TIME);
    connection_.flush();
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
    if (Record* r = find(*focus); r && r->wanted) {
        // The user (or the window manager) focused one of the program's windows. (One the
        // program has just taken away, still mapped until the X side follows, does not count.)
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
        // others, look again once the window manager had time to answer (a panel's focus
        // may have gone to a window the user turned to).
        if (key_ && !key_->isPanel()) {
            if (Record* r = find(*key_); r && r->mapped) {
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
    if (!r.desktop || *r.desktop == ClientInfo::kAllDesktops) return;
    const auto current =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
            .value(XCB_ATOM_CARDINAL);
    if (!current || *current == *r.desktop) return;
    // Window managers only switch desktops when asked to: activating a window elsewhere
    // merely marks it as wanting attention.
    X11Applications::requestDesktop(connection_, *r.desktop);
}

void X11WindowSystem::focusRecord(Record& r) {
    r.focus = false;
    focusAskedAt_ = std::chrono::steady_clock::now();
    // At the server's time of arrival, not the user's last event's: the server refuses a
    // focus change older than the last one, and the window manager may have moved the focus
    // since that event (the click that closed the strip), while the program's window is to
    // have it now.
    xcb_set_input_focus(connection_.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, r.id, XCB_CURRENT_TIME);
}

void X11WindowSystem::raiseAboveOthers(Record& r) {
    const auto stacking = readStackingFrom(connection_, r.id);
    const auto locker = lowestLockerAbove(stacking, r.id, [this](xcb_window_t w) { return ownsWindow(w); });
    if (locker) {
        const std::uint32_t values[] = {*locker, XCB_STACK_MODE_BELOW};
        xcb_configure_window(connection_.xcb(), r.id,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_.xcb(), r.id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
}

void X11WindowSystem::keepAboveEverything() {
    // The overlay first, the panels then: a panel stands above every other window of the
    // program. A window is raised only when another client's window lies over it, and never
    // above an override-redirect window that covers its monitor (a screen locker's); a panel
    // under the overlay goes right above it, so it does not pass a locker above the overlay
    // either. Each read of the stacking comes after the raises asked for before it.
    xcb_connection_t* c = connection_.xcb();
    const auto ours = [this](xcb_window_t w) { return ownsWindow(w); };
    for (const bool panels : {false, true})
        for (auto& [id, r] : records_) {
            if (!r.mapped || r.window->isPanel() != panels) continue;
            const auto stacking = readStackingFrom(connection_, id);
            if (overlayNeedsRaise(stacking, id, ours)) {
                const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
                continue;
            }
            if (!panels) continue;
            xcb_window_t overlay = XCB_WINDOW_NONE;
            for (const StackedWindow& above : stacking)
                if (const Record* o = find(above.id); o && o->mapped && !o->window->isPanel())
                    overlay = above.id;
            if (overlay == XCB_WINDOW_NONE) continue;
            const std::uint32_t values[] = {overlay, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
}

void X11WindowSystem::queueFocusCheck() {
    if (focusCheckQueued_) return;
    RunLoop* loop = RunLoop::mainIfInstalled();
    if (!loop) return;
    focusCheckQueued_ = true;
    loop->async([weak = std::weak_ptr<X11WindowSystem*>(self_)] {
        if (auto self = weak.lock()) (*self)->checkFocus();
    });
}

}  // namespace platform::x11
