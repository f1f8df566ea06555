// How the controls answer the pointer: where in its bounds each control takes a press and
// what the press, the moves while the button is held and the release do.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/text/text_layout.h"
#include "platform/ui/control_metrics.h"
#include "platform/ui/slider.h"
#include "platform/ui/stepper.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"

namespace platform::ui {

using namespace metrics;

Rect ToggleView::clickRect() const { return switchRect(bounds()); }

// ---- Slider ----

double SliderView::fraction() const {
    if (!(maximum > minimum) || !value.get) return 0;
    return std::clamp((value.get() - minimum) / (maximum - minimum), 0.0, 1.0);
}

double SliderView::valueAt(double x) const {
    const SliderRun run = sliderRun(bounds(), labelWidth);
    if (!(run.end > run.start)) return minimum;
    return minimum + std::clamp((x - run.start) / (run.end - run.start), 0.0, 1.0) * (maximum - minimum);
}

void SliderView::mouseDownAt(Point location) {
    const SliderRun run = sliderRun(bounds(), labelWidth);
    // The track with the knob's half width at either end, the whole height of the control.
    const Rect track{run.start - kSliderKnob / 2, 0, run.end - run.start + kSliderKnob, frame.height()};
    if (!(run.end > run.start) || !track.contains(location)) return;
    dragging_ = true;
    edit(true);
    setValue(valueAt(location.x));
}

void SliderView::mouseDraggedAt(Point location) {
    if (dragging_ && std::isfinite(location.x)) setValue(valueAt(location.x));
}

void SliderView::mouseUpAt(Point) {
    // The value is where the last move left it; letting go only ends editing.
    if (std::exchange(dragging_, false)) edit(false);
}

// ---- Stepper ----

void StepperView::mouseDownAt(Point location) {
    const Rect arrows = stepperRect(bounds());
    if (!arrows.contains(location)) return;
    pressed_ = true;
    // The view's bounds have y up: the upper half is the up arrow.
    pressArrow(location.y >= arrows.midY() ? 1 : -1);
}

void StepperView::mouseUpAt(Point) {
    if (std::exchange(pressed_, false)) edit(false);
}

// ---- Text field ----

TextFieldView* focusedTextField(PlatformView& view) {
    if (auto* field = dynamic_cast<TextFieldView*>(&view); field && field->isFocused()) return field;
    for (const auto& sub : view.subviews())
        if (auto* field = focusedTextField(*sub)) return field;
    return nullptr;
}

void TextFieldView::moveCaret(std::optional<std::size_t> at) {
    if (caret == at) return;
    caret = at;
    setNeedsDisplay();
}

void TextFieldView::focus(std::optional<std::size_t> caretAt) {
    moveCaret(caretAt);
    if (focused_) return;
    if (auto* other = focusedTextField(root())) other->resignFocus();
    focused_ = true;
    if (onEditingChanged) onEditingChanged(true);
}

void TextFieldView::resignFocus() {
    if (!std::exchange(focused_, false)) return;
    if (onEditingChanged) onEditingChanged(false);
}

void TextFieldView::mouseDownAt(Point location) {
    if (fieldBox(bounds()).contains(location)) focus(caretAt(location.x));
}

std::optional<std::size_t> TextFieldView::caretAt(double x) const {
    const std::string shown = text.get ? text.get() : std::string{};
    if (shown.empty()) return std::nullopt;
    const Rect inner = fieldTextRect(fieldBox(bounds()));
    const TextLayout layout(shown, style);
    const double along =
        x - inner.minX() + fieldScroll(layout.caretX(caret.value_or(shown.size())), inner.width());
    std::size_t best = shown.size();
    double bestDistance = std::abs(layout.caretX(shown.size()) - along);
    // Each character's start (a byte that does not continue a UTF-8 sequence).
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) continue;
        const double distance = std::abs(layout.caretX(i) - along);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best == shown.size()) return std::nullopt;
    return best;
}

}  // namespace platform::ui
