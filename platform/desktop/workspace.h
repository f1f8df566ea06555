#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/running_application.h"
#include "platform/desktop/screen.h"

namespace platform {

// Keeps an observer registered for as long as it lives.
class ObserverToken {
public:
    virtual ~ObserverToken() = default;
};
using ObserverTokenRef = std::shared_ptr<ObserverToken>;

// The shared workspace: applications, desktop pictures, opening things.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual RunningApplicationRef frontmostApplication() const = 0;
    // This program's own running application.
    virtual RunningApplicationRef currentApplication() const = 0;
    // The desktop picture's address ("file:///..."), absent when the screen has none.
    virtual std::optional<std::string> desktopImageURL(const Screen& screen) const = 0;
    // The handler runs on the main loop each time the active Space changes.
    virtual ObserverTokenRef observeActiveSpaceChange(std::function<void()> handler) = 0;
    // Opens an address in its default application; false when nothing could open it.
    virtual bool openURL(const std::string& url) = 0;
    // The location of the application with this bundle identifier, if installed.
    virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const = 0;
    virtual void openApplication(const std::string& url) = 0;
};

}  // namespace platform
