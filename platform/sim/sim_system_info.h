/*
 * Reports the operating-system version by reading it from the simulated desktop on every call, so
 * changes there show at once.
 */
#pragma once

#include "platform/desktop/system_info.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimSystemInfo final : public SystemInfo {
public:
    explicit SimSystemInfo(SimDesktop& desktop) : desktop_(desktop) {}
    OperatingSystemVersion version() const override { return desktop_.systemVersion(); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
