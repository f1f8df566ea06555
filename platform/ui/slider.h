#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "platform/ui/binding.h"
#include "platform/ui/control.h"

namespace platform::ui {

// Told true when the user starts moving a slider or stepper and false when they let go.
using EditingChanged = std::function<void(bool)>;

// The platform view of a slider over a continuous range.
class SliderView final : public ControlView {
public:
    Binding<double> value;
    double minimum = 0;
    double maximum = 1;
    EditingChanged onEditingChanged;

    // The user takes the knob, drags it to `to` (kept inside the range) and lets go.
    void slide(double to) {
        edit(true);
        setValue(to);
        edit(false);
    }
    // By the pointer: a press on the track (not on the label) begins editing and sets the
    // value under the pointer, each move while the button is held sets the value there
    // (kept inside the range), and the release ends editing.
    void mouseDownAt(Point location) override;
    void mouseDraggedAt(Point location) override;
    void mouseUpAt(Point location) override;

    // Where the value stands in the range: 0 at the minimum, 1 at the maximum.
    double fraction() const;
    // The value with the knob's centre at `x` of the bounds.
    double valueAt(double x) const;

    void paint(cairo_t* cr, const Rect& bounds) const override;

private:
    void edit(bool editing) {
        if (onEditingChanged) onEditingChanged(editing);
    }
    void setValue(double to) {
        if (value.set) value.set(std::clamp(to, minimum, maximum));
    }
    bool dragging_ = false;
};

// A slider bound to a number in [minimum, maximum], without steps.
class Slider final : public Control {
public:
    Slider(ViewRef label, Binding<double> value, double minimum, double maximum,
           EditingChanged onEditingChanged)
        : Control(std::move(label)),
          value(std::move(value)),
          minimum(minimum),
          maximum(maximum),
          onEditingChanged(std::move(onEditingChanged)) {}
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<SliderView>();
    }
    void updateView(PlatformView& view, const RepresentableContext& context) const override {
        auto& slider = static_cast<SliderView&>(view);
        nameView(slider, context);
        slider.value = value;
        slider.minimum = minimum;
        slider.maximum = maximum;
        slider.onEditingChanged = onEditingChanged;
    }
    Size sizeFor(const std::optional<Size>& labelSize) const override;
    bool fillsWidth() const override { return true; }

    const Binding<double> value;
    const double minimum;
    const double maximum;
    const EditingChanged onEditingChanged;
};

}  // namespace platform::ui
