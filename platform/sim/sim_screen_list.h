#pragma once

#include "platform/desktop/screen.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

// The screens of the simulated desktop, as they are connected right now.
class SimScreenList final : public ScreenList {
public:
    explicit SimScreenList(SimDesktop& desktop) : desktop_(desktop) {}
    std::vector<ScreenRef> screens() const override {
        return std::vector<ScreenRef>(desktop_.screens().begin(), desktop_.screens().end());
    }
    ScreenRef mainScreen() const override { return desktop_.mainScreen(); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
