#include "platform/sim/sim_workspace.h"

namespace platform::sim {

std::optional<std::string> SimWorkspace::desktopImageURL(const Screen& screen) const {
    // Only the desktop's own screens have pictures; a screen from elsewhere has none.
    const auto* s = dynamic_cast<const SimScreen*>(&screen);
    if (!s) return std::nullopt;
    return desktop_.desktopImageURL(s->displayId());
}

}  // namespace platform::sim
