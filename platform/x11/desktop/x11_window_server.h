#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/desktop/window_server.h"
#include "platform/x11/desktop/x11_client_info.h"

namespace platform::x11 {

class X11Applications;
class X11Connection;
class X11ScreenList;

// The window list of the X desktop: the window manager's clients front to back as the server
// stacks them (readClientStacking), of which those on screen: viewable, on the current desktop or on all of
// them (or on one that does not exist, which the window manager shows on the current one), not hidden, and no
// desktop window. Entries: the identifier of the window's application (see X11Applications: its process id
// where one is known), the application's name, the window's name
// (_NET_WM_NAME, else WM_NAME), the client window's id as its number, its bounds in whole points from the
// primary monitor's top-left with the frame (_NET_FRAME_EXTENTS) included, and its layer:
// 0 for normal windows, 3 (floating) for windows kept above, 20 for docks and panels, 25
// for notifications; the program's own windows give their level in _VANTOREL_WINDOW_LEVEL.
// Windows the window manager does not manage (the program's override-redirect overlay) are
// added by whoever makes them through setUnmanagedWindows, and the program's desktop marks
// (windows it never maps, one to a desktop) through setDesktopMarks, listed behind the rest.
//
// The list is absent when it cannot be read: the connection broke, or no window manager
// runs (readClientStacking).
//
// The clients are read again only after the server told of a change that may touch them: a
// client list, the stacking or the desktops on the root changed, a child of the root (a
// client or its frame) was mapped, unmapped, moved, restacked, reparented or destroyed, or a
// property or the geometry of a client read last time changed (its properties and structure
// are followed from then on). A list asked for with nothing changed sends no request but
// for the program's own shown windows.
class X11WindowServer final : public WindowServer {
public:
    static constexpr int kDockLayer = 20;
    static constexpr int kNotificationLayer = 25;

    X11WindowServer(X11Connection& connection, const X11ScreenList& screens, X11Applications& applications);
    ~X11WindowServer() override;
    X11WindowServer(const X11WindowServer&) = delete;
    X11WindowServer& operator=(const X11WindowServer&) = delete;

    std::optional<List> onScreenWindowList() const override;
    std::uint32_t mainDisplayID() const override;

    // Windows of this program that no window manager manages, front to back, listed ahead
    // of the managed ones.
    void setUnmanagedWindows(std::function<std::vector<xcb_window_t>()> windows) {
        unmanaged_ = std::move(windows);
    }

    // Windows of this program that mark a desktop without being mapped: listed as shown
    // while their desktop is the current one.
    void setDesktopMarks(std::function<std::vector<ClientInfo>()> marks) { marks_ = std::move(marks); }

    // The window manager's clients front to back (readClientStacking; absent without a window
    // manager) and the current desktop, read together.
    struct Stacking {
        std::optional<std::vector<xcb_window_t>> frontToBack;
        std::uint32_t currentDesktop = 0;
        std::optional<std::uint32_t> desktops;  // their number, absent when not published
    };
    static Stacking readStacking(X11Connection& connection);

    // The layer a window is listed at.
    static int layerOf(const ClientInfo& client);
    // On screen: see above.
    static bool isOnScreen(const ClientInfo& client, std::uint32_t currentDesktop,
                           std::optional<std::uint32_t> desktops);

private:
    void handleEvent(const xcb_generic_event_t& event);
    // The clients as last read, read again first when something may have changed them.
    const std::optional<std::vector<ClientInfo>>& managedClients() const;
    void follow(const std::vector<ClientInfo>& clients) const;

    X11Connection& connection_;
    const X11ScreenList& screens_;
    X11Applications& applications_;
    std::function<std::vector<xcb_window_t>()> unmanaged_;
    std::function<std::vector<ClientInfo>()> marks_;
    std::uint64_t handler_ = 0;

    // The last reading: the clients front to back (absent: no list), the desktop shown and
    // the number of desktops; stale once the server told of a change.
    mutable bool stale_ = true;
    mutable std::optional<std::vector<ClientInfo>> clients_;
    mutable std::uint32_t currentDesktop_ = 0;
    mutable std::optional<std::uint32_t> desktops_;
};

}  // namespace platform::x11
