#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/screen.h"
#include "platform/x11/desktop/x11_layout.h"
#include "platform/x11/desktop/x11_screen.h"
#include "platform/x11/windows/x11_panels.h"

namespace platform::x11 {

class X11Connection;

// The monitors of the X screen (RandR 1.5; the whole screen as one monitor without it) as
// screens in global points, with their visible frames (the work area and the strips the
// panels reserve, X11Panels), the backing scale from Xft.dpi (VANTOREL_SCALE, a positive
// number, overrides it; at least one pixel a point either way) and the output's name.
//
// Display ids: a monitor keeps its id while it stays connected and gets it back when it
// comes back under the same name; the first primary monitor gets id 1, the others 2, 3, ...
// in the order they were first seen. The primary monitor (the one RandR calls primary,
// else the one at the screen's origin, else the first) is at (0, 0).
//
// The list is read again when the server says something changed (RandR notifications, the
// root's size, the work area, the resources, the desktops, the panels) and, because a monitor set by hand may
// change without a notification, when the list is asked for and the last read is older than two seconds
// (then the monitors alone are read, and the rest again only when they changed). The
// main screen is the one that holds most of the active window, else the primary.
class X11ScreenList final : public ScreenList {
public:
    static constexpr std::chrono::seconds kMaximumAge{2};

    explicit X11ScreenList(X11Connection& connection);
    ~X11ScreenList() override;
    X11ScreenList(const X11ScreenList&) = delete;
    X11ScreenList& operator=(const X11ScreenList&) = delete;

    std::vector<ScreenRef> screens() const override;
    ScreenRef mainScreen() const override;

    // The monitors as they were last read (read again first when something changed).
    const X11Layout& layout() const;
    // The primary monitor's display id; 0 without monitors.
    std::uint32_t primaryDisplayId() const;
    // Reads everything again now.
    void refresh() const;
    // Backing scale from the resource string of the root window ("Xft.dpi: 192" → 2).
    static double scaleFromResources(const std::string& resources);

private:
    struct Monitor {
        std::string key;  // the monitor's name, which identifies it
        std::string name;
        PixelRect pixels;
        bool primary = false;
        bool operator==(const Monitor&) const = default;
    };

    void handleEvent(const xcb_generic_event_t& event);
    std::vector<Monitor> readMonitors() const;
    std::optional<PixelRect> readWorkArea() const;
    double readScale() const;
    void refreshMain() const;
    std::uint32_t idFor(const Monitor& m) const;

    X11Connection& connection_;
    mutable X11Panels panels_;
    std::uint64_t handler_ = 0;
    std::optional<std::uint8_t> randrEvents_;
    bool monitorsSupported_ = false;
    mutable bool dirty_ = true;
    mutable bool mainDirty_ = true;
    mutable std::chrono::steady_clock::time_point readAt_{};
    mutable std::vector<Monitor> monitors_;  // as last read, before the primary is chosen
    mutable X11Layout layout_;
    mutable std::vector<std::shared_ptr<X11Screen>> screens_;  // in the layout's order
    mutable std::map<std::string, std::uint32_t> ids_;         // by monitor name, for the session
    mutable std::uint32_t nextId_ = 2;
    mutable std::shared_ptr<X11Screen> main_;
    // Names of monitor atoms and of outputs, which do not change while the server runs.
    mutable std::map<xcb_atom_t, std::string> names_;
    mutable std::map<std::uint32_t, std::string> outputNames_;
};

}  // namespace platform::x11
