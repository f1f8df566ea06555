#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/running_application.h"

namespace platform::x11 {

class X11Applications;

// One running application of the X desktop: the client windows of one ApplicationKey, known
// by its process id or a stand-in for one (see X11Applications).
// It stays valid after the application ends (isTerminated() turns true).
class X11RunningApplication final : public RunningApplication {
public:
    struct Identity {
        std::optional<std::string> name;
        std::optional<std::string> bundleId;
        std::string iconName;  // the desktop entry's Icon, used when no window has an icon
    };

    X11RunningApplication(X11Applications* registry, std::int32_t pid, Identity identity)
        : registry_(registry), pid_(pid), identity_(std::move(identity)) {}

    std::int32_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override { return identity_.name; }
    std::optional<std::string> bundleIdentifier() const override { return identity_.bundleId; }
    std::shared_ptr<const Image> icon() const override;
    bool isTerminated() const override;
    // Asks the window manager to activate the application's most recent window.
    bool activate(unsigned options) override;

    const Identity& identity() const { return identity_; }
    void markTerminated() { terminated_ = true; }
    void detach() { registry_ = nullptr; }

private:
    X11Applications* registry_;
    std::int32_t pid_;
    Identity identity_;
    bool terminated_ = false;
    mutable bool iconRead_ = false;
    mutable std::shared_ptr<const Image> icon_;
};

}  // namespace platform::x11
