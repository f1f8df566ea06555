#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/screen.h"

namespace platform::sim {

// How a screen is connected: its display id, frame and what it reports about itself.
struct ScreenSetup {
    std::uint32_t id = 0;
    Rect frame{};  // global points, bottom-left origin, y upwards
    double scale = 2;
    std::optional<std::string> name{};   // default "Display <id>"
    std::optional<Rect> visibleFrame{};  // default: frame less the menu bar and the Dock
    bool noNumber = false;               // the description lacks "NSScreenNumber"
    bool noColorSpace = false;           // no colour-space name
};

// One connected screen of the simulated desktop. The desktop keeps the same object for as
// long as the screen stays connected; a handle kept after unplugging still answers with
// the values the screen had.
class SimScreen final : public Screen {
public:
    static constexpr double kMenuBarHeight = 24;
    static constexpr double kDockHeight = 70;

    explicit SimScreen(const ScreenSetup& setup);

    std::uint32_t displayId() const { return id_; }
    bool isConnected() const { return connected_; }
    void markDisconnected() { connected_ = false; }

    Rect frame() const override { return frame_; }
    Rect visibleFrame() const override { return visible_; }
    double backingScaleFactor() const override { return scale_; }
    Rect convertRectToBacking(const Rect& r) const override;
    std::string localizedName() const override { return name_; }
    Dictionary deviceDescription() const override;
    std::optional<std::string> colorSpaceName() const override;

private:
    std::uint32_t id_;
    Rect frame_;
    Rect visible_;
    double scale_;
    std::string name_;
    bool noNumber_;
    bool noColorSpace_;
    bool connected_ = true;
};

}  // namespace platform::sim
