#pragma once

#include <string>
#include <string_view>

#include "platform/desktop/window_system.h"
#include "platform/ui/control.h"

namespace platform::sim {

// The simulated user working the controls of the program's front panel, as a user's
// clicks and drags would: a control is found by its label (its texts joined, blanks at
// both ends dropped, or its accessibility label): the first control, in the panel's view
// order, whose label is the one asked for, else the first whose label begins with it (so
// "Max apps:" finds the stepper labelled "Max apps: 4"). Each call returns an empty text
// when it was done, else what stopped it.
class SimPanelUser {
public:
    explicit SimPanelUser(const WindowSystem& windows) : windows_(windows) {}

    std::string toggle(std::string_view label);
    // Drags the slider's knob to `value` (kept inside its range): editing begins and ends.
    std::string slide(std::string_view label, double value);
    // Clicks the stepper's up (direction > 0) or down arrow: editing begins and ends.
    std::string step(std::string_view label, int direction);
    std::string press(std::string_view label);
    // Replaces the field's text with `text` and presses Return.
    std::string type(std::string_view label, const std::string& text);

    // The program's front panel that is on screen; null when none is.
    WindowRef frontPanel() const;
    // The control with that label in the front panel; null when there is none.
    ui::ControlView* findControl(std::string_view label) const;

private:
    template <class V>
    std::string with(std::string_view label, const char* kind, V*& found) const;

    const WindowSystem& windows_;
};

}  // namespace platform::sim
