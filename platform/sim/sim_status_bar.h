#pragma once

#include <optional>

#include "platform/desktop/status_bar.h"

namespace platform::sim {

// The status bar of the simulated desktop. Its items stand nowhere in particular until a
// test puts the bar somewhere: then they stand in it one after another, each a square as
// thick as the bar, from its left end in a bar wider than high and from its top in one
// higher than wide.
class SimStatusBar final : public StatusBar {
public:
    // Global points, y up; absent puts the bar nowhere again.
    void placeBar(std::optional<Rect> frame) { bar_ = frame; }

    std::optional<Rect> buttonFrame(const StatusItem& item) const override;
    std::optional<Rect> barFrame(const StatusItem& item) const override;

private:
    std::optional<Rect> bar_;
};

}  // namespace platform::sim
