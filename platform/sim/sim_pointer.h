#pragma once

#include "platform/desktop/pointer.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimPointer final : public Pointer {
public:
    explicit SimPointer(SimDesktop& desktop) : desktop_(desktop) {}
    Point location() const override { return desktop_.pointerLocation(); }
    void warp(Point topLeft) override { desktop_.warpPointer(topLeft); }
    void hideCursor() override { desktop_.hideCursor(); }
    void showCursor() override { desktop_.showCursor(); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
