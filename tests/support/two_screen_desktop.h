#pragma once

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"

namespace vantorel::testing {

// A simulated desktop with two screens side by side, installed as the current platform for
// the test and torn down after it:
//   screen 1 "Built-in Retina Display": frame 0,0,1440,900, scale 2 (the primary screen)
//   screen 2 "External Display":        frame 1440,0,1920,1080, scale 1
// Screen 2 is taller, so in window-list space (y down from the primary screen's top) it
// reaches up to y = -180.
class TwoScreenDesktop : public ::testing::Test {
protected:
    static constexpr std::uint32_t kBuiltIn = 1;
    static constexpr std::uint32_t kExternal = 2;

    TwoScreenDesktop();
    ~TwoScreenDesktop() override;

    // Runs the main loop for that much virtual time.
    void runFor(double seconds);
    platform::RunLoop& loop() { return sim.loop(); }

    platform::sim::SimDesktop desktop;
    platform::sim::SimPlatform sim;
};

}  // namespace vantorel::testing
