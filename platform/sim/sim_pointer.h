#pragma once

#include <cstddef>

#include "platform/desktop/pointer.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimPointer final : public Pointer {
public:
    explicit SimPointer(SimDesktop& desktop) : desktop_(desktop) {}
    // Each call stands for one round trip to the window server.
    Point location() const override {
        ++reads_;
        return desktop_.pointerLocation();
    }
    void warp(Point topLeft) override { desktop_.warpPointer(topLeft); }
    void hideCursor() override { desktop_.hideCursor(); }
    void showCursor() override { desktop_.showCursor(); }
    // How often the program has asked where the pointer is.
    std::size_t reads() const { return reads_; }

private:
    SimDesktop& desktop_;
    mutable std::size_t reads_ = 0;
};

}  // namespace platform::sim
