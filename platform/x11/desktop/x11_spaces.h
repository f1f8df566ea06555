#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/workspace.h"

namespace platform::x11 {

class X11Connection;

// The window manager's desktops as Spaces (_NET_NUMBER_OF_DESKTOPS, _NET_CURRENT_DESKTOP,
// _NET_WM_DESKTOP). A change of the current desktop, which the root announces, is passed
// to the observers on the main loop.
class X11Spaces {
public:
    explicit X11Spaces(X11Connection& connection);
    ~X11Spaces();
    X11Spaces(const X11Spaces&) = delete;
    X11Spaces& operator=(const X11Spaces&) = delete;

    std::uint32_t currentDesktop() const;
    std::uint32_t numberOfDesktops() const;
    // The desktop a window is on; ClientInfo::kAllDesktops for a window on all of them.
    std::optional<std::uint32_t> desktopOf(xcb_window_t window) const;

    ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler);

    // Asks the window manager to show another desktop.
    void switchTo(std::uint32_t desktop);

private:
    struct Observer;
    void handleEvent(const xcb_generic_event_t& event);
    void announce();

    X11Connection& connection_;
    std::uint64_t handler_ = 0;
    mutable std::optional<std::uint32_t> current_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace platform::x11
