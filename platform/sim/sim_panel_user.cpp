/*
 * Carries out the simulated user's actions on the front panel. Each public action asks with() to
 * find the front panel, look up the labelled control among the panel's nested views, and cast it
 * to the kind the action needs. It then acts on the control only when that cast succeeded. Because
 * the lookup walks the content view depth first, the first exact label match in that order wins
 * over any prefix match.
 */
#include "platform/sim/sim_panel_user.h"

#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/stepper.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"

namespace platform::sim {

namespace {

// Strips spaces and tabs from both ends, and an empty or all-blank label becomes empty. For "
// OK\t", first is 2 and last is 3, so substr(2, 2) gives "OK".
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Goes depth first, so a parent control is added before the controls inside it. Views that are not
// controls are still searched for controls below them.
void collect(const ui::PlatformView& view, std::vector<ui::ControlView*>& out) {
    for (const auto& sub : view.subviews()) {
        if (auto* control = dynamic_cast<ui::ControlView*>(sub.get())) out.push_back(control);
        collect(*sub, out);
    }
}

std::string quotedLabel(std::string_view label) { return "\"" + std::string(label) + "\""; }

}  // namespace

// Returns the first visible panel in the order the window system reports.
WindowRef SimPanelUser::frontPanel() const {
    for (const auto& w : windows_.orderedWindows())
        if (w->isPanel() && w->isVisible()) return w;
    return nullptr;
}

ui::ControlView* SimPanelUser::findControl(std::string_view label) const {
    const auto panel = frontPanel();
    if (!panel || !panel->contentView()) return nullptr;
    std::vector<ui::ControlView*> controls;
    collect(*panel->contentView(), controls);
    const std::string_view wanted = trimmed(label);
    for (auto* c : controls)
        if (trimmed(c->label) == wanted) return c;
    // A blank label matches only a control whose trimmed label is also blank. The prefix pass is
    // skipped because every label starts with an empty string, so it would return the first
    // control.
    if (wanted.empty()) return nullptr;
    for (auto* c : controls)
        if (trimmed(c->label).starts_with(wanted)) return c;
    return nullptr;
}

// Returns an empty string with found set on success. Each failure leaves found null, which is how
// callers decide whether to act, and the text names the step that failed: no panel, no matching
// label, or a control of another kind.
template <class V>
std::string SimPanelUser::with(std::string_view label, const char* kind, V*& found) const {
    found = nullptr;
    if (!frontPanel()) return "no panel of the program is open";
    ui::ControlView* control = findControl(label);
    if (!control) return "no control labelled " + quotedLabel(label) + " in the front panel";
    found = dynamic_cast<V*>(control);
    if (!found) return "the control labelled " + quotedLabel(label) + " is not a " + kind;
    return {};
}

std::string SimPanelUser::toggle(std::string_view label) {
    ui::ToggleView* v = nullptr;
    auto error = with(label, "toggle", v);
    if (v) v->toggle();
    return error;
}

std::string SimPanelUser::slide(std::string_view label, double value) {
    ui::SliderView* v = nullptr;
    auto error = with(label, "slider", v);
    if (v) v->slide(value);
    return error;
}

std::string SimPanelUser::step(std::string_view label, int direction) {
    ui::StepperView* v = nullptr;
    auto error = with(label, "stepper", v);
    if (v) v->click(direction);
    return error;
}

std::string SimPanelUser::press(std::string_view label) {
    ui::ButtonView* v = nullptr;
    auto error = with(label, "button", v);
    if (v) v->press();
    return error;
}

std::string SimPanelUser::type(std::string_view label, const std::string& text) {
    ui::TextFieldView* v = nullptr;
    auto error = with(label, "text field", v);
    if (v) v->type(text);
    return error;
}

}  // namespace platform::sim
