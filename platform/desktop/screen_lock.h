#pragma once

namespace platform {

// Whether the screen is locked: a screen saver or a screen locker is up, or another program
// holds the keyboard or the pointer (a locker takes both), so that nothing of this program's
// may show. Main thread only.
class ScreenLock {
public:
    virtual ~ScreenLock() = default;

    // Asks the system now. This may cost a round trip to the window server and, where nothing
    // else holds the input, take it for an instant: ask right before something is shown, not
    // on every tick.
    virtual bool isLocked() = 0;
    // Whether the system has told of a lock since isLocked() last answered no (the screen
    // saver came on, another program took the keyboard or the pointer from this program's
    // windows). Answered from what the system has already said, so cheap enough for every tick.
    virtual bool lockReported() const = 0;
};

}  // namespace platform
