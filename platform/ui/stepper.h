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
        if (onEditingChanged) onEditingChanged(true);
        if (value.set) {
            const std::int64_t now = value.get();
            const std::int64_t next =
                direction > 0 ? (now >= maximum ? now : now + step) : (now <= minimum ? now : now - step);
            value.set(std::clamp(next, std::min(minimum, now), std::max(maximum, now)));
        }
        if (onEditingChanged) onEditingChanged(false);
    }

    void paint(cairo_t* cr, const Rect& bounds) const override;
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
