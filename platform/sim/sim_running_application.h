#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/running_application.h"
#include "platform/imaging/image.h"

namespace platform::sim {

class SimDesktop;

// A colour as #rrggbb.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct AppSetup {
    std::int32_t pid = 0;
    std::string name{};
    std::optional<std::string> bundleId{};
    // The icon's colour; absent for an application without an icon.
    std::optional<Rgb> icon{};
};

// A running application of the simulated desktop: the desktop's record and the handle the
// program holds. It stays valid after the application quits (isTerminated() turns true).
class SimRunningApplication final : public RunningApplication {
public:
    static constexpr int kIconSize = 64;

    SimRunningApplication(SimDesktop* desktop, const AppSetup& setup);

    std::int32_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override { return name_; }
    std::optional<std::string> bundleIdentifier() const override { return bundleId_; }
    std::shared_ptr<const Image> icon() const override { return icon_; }
    bool isTerminated() const override { return terminated_; }
    bool activate(unsigned options) override;

    const std::string& name() const { return name_; }
    std::optional<Rgb> iconColor() const { return iconColor_; }
    void markTerminated() { terminated_ = true; }
    // The desktop is going away: later calls find no desktop.
    void detach() { desktop_ = nullptr; }

private:
    SimDesktop* desktop_;
    std::int32_t pid_;
    std::string name_;
    std::optional<std::string> bundleId_;
    std::optional<Rgb> iconColor_;
    ImageRef icon_;
    bool terminated_ = false;
};

using SimRunningApplicationRef = std::shared_ptr<SimRunningApplication>;

}  // namespace platform::sim
