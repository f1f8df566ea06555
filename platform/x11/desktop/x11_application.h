#pragma once

#include "platform/desktop/application.h"

namespace platform::x11 {

class X11WindowSystem;

// This process's application object on X11. It is active while one of its windows has (or
// is being given) the keyboard focus; deactivating hands the focus back to the window that
// had it. X has no application menu bar; terminating stops the main loop.
class X11Application final : public Application {
public:
    explicit X11Application(X11WindowSystem& windows) : windows_(windows) {}

    void activate(bool ignoringOtherApps) override;
    void deactivate() override;
    bool isActive() const override;
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    ActivationPolicy activationPolicy() const override { return policy_; }
    std::optional<double> menuBarHeight() const override { return std::nullopt; }
    void terminate() override;

private:
    X11WindowSystem& windows_;
    ActivationPolicy policy_ = ActivationPolicy::Regular;
};

}  // namespace platform::x11
