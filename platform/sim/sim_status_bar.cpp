/*
 * Places each shown status item as a square button inside the bar that a test placed. It reports
 * the bar itself only for items that have such a button.
 */
#include "platform/sim/sim_status_bar.h"

#include <algorithm>

namespace platform::sim {

std::optional<Rect> SimStatusBar::buttonFrame(const StatusItem& item) const {
    if (!bar_) return std::nullopt;
    const auto shown = items();
    const auto it =
        std::find_if(shown.begin(), shown.end(), [&](const StatusItemRef& i) { return i.get() == &item; });
    if (it == shown.end()) return std::nullopt;
    const double index = static_cast<double>(it - shown.begin());
    // In a wide bar 200×22, index 2 sits at minX+44 as a 22-point square; a tall bar stacks items
    // down from its top.
    if (bar_->width() >= bar_->height()) {
        const double side = bar_->height();
        return Rect{bar_->minX() + index * side, bar_->minY(), side, side};
    }
    const double side = bar_->width();
    return Rect{bar_->minX(), bar_->maxY() - (index + 1) * side, side, side};
}

std::optional<Rect> SimStatusBar::barFrame(const StatusItem& item) const {
    return buttonFrame(item) ? bar_ : std::nullopt;
}

}  // namespace platform::sim
