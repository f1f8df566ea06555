/*
 * Holds one simulated screen's geometry and description, and fills in the visible frame and name
 * when the setup leaves them out.
 */
#include "platform/sim/sim_screen.h"

#include <algorithm>

namespace platform::sim {

namespace {
// Drops the dock strip at the bottom and the menu bar at the top, raising the origin by the dock
// height. The height is clamped to zero on a screen shorter than both.
Rect defaultVisibleFrame(const Rect& frame) {
    const double bottom = SimScreen::kDockHeight;
    const double height = std::max(0.0, frame.height() - SimScreen::kMenuBarHeight - bottom);
    return Rect{frame.minX(), frame.minY() + bottom, frame.width(), height};
}
}  // namespace

SimScreen::SimScreen(const ScreenSetup& setup)
    : id_(setup.id),
      frame_(setup.frame),
      visible_(setup.visibleFrame.value_or(defaultVisibleFrame(setup.frame))),
      scale_(setup.scale),
      name_(setup.name.value_or("Display " + std::to_string(setup.id))),
      noNumber_(setup.noNumber),
      noColorSpace_(setup.noColorSpace) {}

Rect SimScreen::convertRectToBacking(const Rect& r) const {
    // Every component is scaled, so at scale 2 a 10 by 20 rect at (5, 5) becomes 20 by 40 at (10,
    // 10).
    return Rect{r.minX() * scale_, r.minY() * scale_, r.width() * scale_, r.height() * scale_};
}

Dictionary SimScreen::deviceDescription() const {
    Dictionary d;
    // A screen set up with noNumber reports an empty dictionary.
    if (!noNumber_) d["NSScreenNumber"] = Value(id_);
    return d;
}

std::optional<std::string> SimScreen::colorSpaceName() const {
    if (noColorSpace_) return std::nullopt;
    return "sRGB IEC61966-2.1";
}

}  // namespace platform::sim
