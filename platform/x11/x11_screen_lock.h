#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/desktop/screen_lock.h"

namespace platform::x11 {

class X11Connection;

// The screen lock on an X server: the screen saver's state (MIT-SCREEN-SAVER, kept from its
// notifications) and whether another client holds the keyboard or the pointer.
//
// Nothing tells a client of another client's grab, so isLocked() tries to grab both on the
// root and lets go at once: AlreadyGrabbed (or Frozen) means someone else holds it. One round
// trip. The attempt is left out where it would disturb: not at all while the screen saver is
// on, and not for the pointer while the program holds a press of its own (the grab would end
// the program's own drag; and while it holds one nobody else can grab the pointer). The
// program's own grabs do not count: a grab of the same client succeeds.
//
// Reports come from events: the screen saver coming on, and another client's grab taking the
// focus or the pointer from one of the program's windows (focus events in the grab modes,
// a leave in the grab mode). Those the program's own attempt causes are told apart by their
// sequence numbers: they come no later than the attempt's last request.
class X11ScreenLock final : public ScreenLock {
public:
    explicit X11ScreenLock(X11Connection& connection);
    ~X11ScreenLock() override;
    X11ScreenLock(const X11ScreenLock&) = delete;
    X11ScreenLock& operator=(const X11ScreenLock&) = delete;

    bool isLocked() override;
    bool lockReported() const override { return reported_; }

    // The screen saver is on (or cycling), as the server last said.
    bool screenSaverOn() const { return saverOn_; }

private:
    void handleEvent(const xcb_generic_event_t& event);
    void report(const xcb_generic_event_t& event);

    X11Connection& connection_;
    std::uint64_t handler_ = 0;
    std::optional<std::uint8_t> saverEvent_;
    bool saverOn_ = false;
    bool reported_ = false;
    // A button pressed over one of the program's windows is still down (the program holds the
    // pointer's implicit grab).
    bool pressHeld_ = false;
    // The sequence number of the last request of the last attempt.
    std::uint32_t attemptEnd_ = 0;
};

}  // namespace platform::x11
