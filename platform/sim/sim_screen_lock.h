/*
 * Answers both screen-lock questions by passing each straight to the simulated desktop: isLocked
 * asks it now, and lockReported reads what it reported.
 */
#pragma once

#include "platform/desktop/screen_lock.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimScreenLock final : public ScreenLock {
public:
    explicit SimScreenLock(SimDesktop& desktop) : desktop_(desktop) {}
    bool isLocked() override { return desktop_.askScreenLocked(); }
    bool lockReported() const override { return desktop_.screenLockReported(); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
