#pragma once

#include "platform/desktop/application.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

// This process's application object. The activation policy belongs to the process, so a
// restarted program starts with the default again.
class SimApplication final : public Application {
public:
    explicit SimApplication(SimDesktop& desktop) : desktop_(desktop) {}

    void activate(bool ignoringOtherApps) override;
    void deactivate() override { desktop_.deactivateProgram(); }
    bool isActive() const override;
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    ActivationPolicy activationPolicy() const override { return policy_; }
    std::optional<double> menuBarHeight() const override { return desktop_.menuBarHeight(); }
    // Recorded on the desktop; the scenario runner ends the program's run.
    void terminate() override { desktop_.requestProgramTerminate(); }

private:
    SimDesktop& desktop_;
    ActivationPolicy policy_ = ActivationPolicy::Regular;
};

}  // namespace platform::sim
