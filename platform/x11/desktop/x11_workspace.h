#pragma once

#include "platform/desktop/workspace.h"

namespace platform::x11 {

class X11Applications;
class X11Spaces;

// The shared workspace of the X desktop: the front and the current application, and the
// desktop changes. Desktop pictures and opening addresses or applications belong to the
// desktop's XDG services and are not answered here (no picture, nothing opened).
class X11Workspace final : public Workspace {
public:
    X11Workspace(X11Applications& applications, X11Spaces& spaces)
        : applications_(applications), spaces_(spaces) {}

    RunningApplicationRef frontmostApplication() const override;
    RunningApplicationRef currentApplication() const override;
    std::optional<std::string> desktopImageURL(const Screen&) const override { return std::nullopt; }
    ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler) override;
    bool openURL(const std::string&) override { return false; }
    std::optional<std::string> urlForApplication(const std::string&) const override { return std::nullopt; }
    void openApplication(const std::string&) override {}

private:
    X11Applications& applications_;
    X11Spaces& spaces_;
};

}  // namespace platform::x11
