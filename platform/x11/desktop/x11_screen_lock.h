#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/desktop/screen_lock.h"

namespace platform::x11 {

class X11Connection;

// The screen lock on an X server: the screen saver's state (MIT-SCREEN-SAVER, kept from its
// notifications) and whether another client holds the keyboard or the pointer, as every screen
// locker does.
//
// Nothing tells a client of another client's grab, so the check asks for one on a window of
// its own that is never mapped: the server answers AlreadyGrabbed when another client holds
// the device, and GrabNotViewable otherwise, before it would grant anything. So the check
// takes nothing from anyone (no focus moves, no keys go astray), one round trip for both
// devices, and the program's own grabs (a button held over one of its windows) do not count.
//
// Reports come from events: the screen saver coming on, and another client's grab taking the
// focus or the pointer from one of the program's windows (focus events in the grab modes, a
// leave in the grab mode).
class X11ScreenLock final : public ScreenLock {
public:
    explicit X11ScreenLock(X11Connection& connection);
    ~X11ScreenLock() override;
    X11ScreenLock(const X11ScreenLock&) = delete;
    X11ScreenLock& operator=(const X11ScreenLock&) = delete;

    // The screen saver is on, or another client holds the keyboard or the pointer.
    bool isLocked() override;
    bool lockReported() const override { return reported_; }
    // The screen saver is on, or another client holds the keyboard: what a screen locker does
    // and a tray passing a click on (holding the pointer for a moment) does not.
    bool lockerUp();

    // The screen saver is on (or cycling), as the server last said.
    bool screenSaverOn() const { return saverOn_; }

private:
    struct Held {
        bool keyboard = false;
        bool pointer = false;
    };
    Held heldElsewhere();
    void handleEvent(const xcb_generic_event_t& event);

    X11Connection& connection_;
    std::uint64_t handler_ = 0;
    // The window the check asks to grab on: never mapped.
    xcb_window_t probe_ = XCB_WINDOW_NONE;
    std::optional<std::uint8_t> saverEvent_;
    bool saverOn_ = false;
    bool reported_ = false;
};

}  // namespace platform::x11
