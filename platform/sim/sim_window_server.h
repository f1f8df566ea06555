/*
 * Presents the simulated desktop's on-screen window list and main display id. When the desktop is
 * set to fail listing, the list is absent rather than empty.
 */
#pragma once

#include "platform/desktop/window_server.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimWindowServer final : public WindowServer {
public:
    explicit SimWindowServer(SimDesktop& desktop) : desktop_(desktop) {}
    std::optional<List> onScreenWindowList() const override {
        if (desktop_.windowListFails()) return std::nullopt;
        return desktop_.onScreenWindowList();
    }
    std::uint32_t mainDisplayID() const override { return desktop_.mainDisplayID(); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
