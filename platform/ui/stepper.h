#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/ui/binding.h"
#include "platform/ui/control.h"
#include "platform/ui/slider.h"

namespace platform::ui {

// The platform view of a stepper: an up and a down arrow that change a whole number.
class StepperView final : public ControlView {
public:
    Binding<std::int64_t> value;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t step = 1;
    EditingChanged onEditingChanged;

    // The user clicks the up (direction > 0) or down arrow: editing begins with the press,
    // the value moves one step and stops at the ends of the range, and editing ends with
    // the release.
    void click(int direction) {
        pressArrow(direction);
        edit(false);
    }
    // By the pointer: a press on the upper half of the arrows clicks the up arrow, on the
    // lower half the down arrow (a press on the label does nothing); the release ends
    // editing.
    void mouseDownAt(Point location) override;
    void mouseUpAt(Point location) override;

    void paint(cairo_t* cr, const Rect& bounds) const override;

private:
    void edit(bool editing) {
        if (onEditingChanged) onEditingChanged(editing);
    }
    void pressArrow(int direction) {
        edit(true);
        if (!value.set) return;
        const std::int64_t now = value.get();
        const std::int64_t next =
            direction > 0 ? (now >= maximum ? now : now + step) : (now <= minimum ? now : now - step);
        value.set(std::clamp(next, std::min(minimum, now), std::max(maximum, now)));
    }
    bool pressed_ = false;
};

// A stepper bound to a whole number in [minimum, maximum].
class Stepper final : public Control {
public:
    Stepper(ViewRef label, Binding<std::int64_t> value, std::int64_t minimum, std::int64_t maximum,
            std::int64_t step, EditingChanged onEditingChanged)
        : Control(std::move(label)),
          value(std::move(value)),
          minimum(minimum),
          maximum(maximum),
          step(step),
          onEditingChanged(std::move(onEditingChanged)) {}
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<StepperView>();
    }
    void updateView(PlatformView& view, const RepresentableContext& context) const override {
        auto& stepper = static_cast<StepperView&>(view);
        nameView(stepper, context);
        stepper.value = value;
        stepper.minimum = minimum;
        stepper.maximum = maximum;
        stepper.step = step;
        stepper.onEditingChanged = onEditingChanged;
    }
    Size sizeFor(const std::optional<Size>& labelSize) const override;

    const Binding<std::int64_t> value;
    const std::int64_t minimum;
    const std::int64_t maximum;
    const std::int64_t step;
    const EditingChanged onEditingChanged;
};

}  // namespace platform::ui
