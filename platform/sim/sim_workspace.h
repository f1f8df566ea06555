/*
 * Serves one program process's workspace questions by forwarding each to the simulated desktop:
 * the front and own applications, per-screen desktop pictures, opening URLs and applications, and
 * observers of active-Space changes. No state is kept beyond the desktop reference, so answers
 * follow the desktop as it changes.
 */
#pragma once

#include "platform/desktop/workspace.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

// The shared workspace of the simulated desktop, as one process of the program sees it.
class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(SimDesktop& desktop) : desktop_(desktop) {}

    RunningApplicationRef frontmostApplication() const override { return desktop_.frontApp(); }
    // Always the program's own entry, whichever application is in front.
    RunningApplicationRef currentApplication() const override { return desktop_.programApp(); }
    std::optional<std::string> desktopImageURL(const Screen& screen) const override;
    ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler) override {
        return desktop_.observeActiveSpaceChange(std::move(handler));
    }
    bool openURL(const std::string& url) override { return desktop_.openURL(url); }
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override {
        return desktop_.urlForApplication(bundleIdentifier);
    }
    void openApplication(const std::string& url) override { desktop_.openApplication(url); }

private:
    SimDesktop& desktop_;
};

}  // namespace platform::sim
