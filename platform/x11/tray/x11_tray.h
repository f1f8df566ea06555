#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/x11/tray/x11_tray_colours.h"

namespace platform::x11 {

class X11Connection;

// The system tray of the connection's screen, as the XEmbed system-tray protocol names it:
// the owner of the screen's _NET_SYSTEM_TRAY_S<n> selection. A tray that starts later, or a
// new one after a restart, announces itself with a MANAGER message on the root window; a
// tray whose window goes away is gone. Each change runs the change handler, on the thread
// that dispatches the connection's events.
class X11Tray {
public:
    struct Manager {
        xcb_window_t window = XCB_WINDOW_NONE;
        // The visual the tray asks its icons to use, when it names one.
        std::optional<xcb_visualid_t> visual;
        // Icons side by side (a horizontal tray, also when it says nothing) or one above the other.
        bool vertical = false;
        // The colour the tray draws its symbolic icons in, when it says (_NET_SYSTEM_TRAY_COLORS).
        std::optional<TrayColour> foreground;
    };
    using ChangeHandler = std::function<void()>;

    X11Tray(X11Connection& connection, ChangeHandler changed);
    ~X11Tray();
    X11Tray(const X11Tray&) = delete;
    X11Tray& operator=(const X11Tray&) = delete;

    // The tray now, absent while there is none.
    const std::optional<Manager>& manager() const { return manager_; }
    // Asks the tray to embed `icon`.
    void requestDock(xcb_window_t icon);
    // Reads the selection's owner again; runs the change handler when the tray is another,
    // and says whether it was.
    bool look();
    // Whether a compositing manager runs on the screen, so that a window with alpha shows
    // what lies behind it.
    bool composited() const;

private:
    void handleEvent(const xcb_generic_event_t& event);
    std::optional<Manager> findManager();

    X11Connection& connection_;
    ChangeHandler changed_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t compositor_ = XCB_ATOM_NONE;
    std::optional<Manager> manager_;
    std::uint64_t handler_ = 0;
};

}  // namespace platform::x11
