#pragma once

#include <memory>
#include <utility>

#include "platform/ui/binding.h"
#include "platform/ui/control.h"

namespace platform::ui {

// The platform view of a switch.
class ToggleView final : public ControlView {
public:
    Binding<bool> isOn;
    // The user flips the switch.
    void toggle() {
        if (isOn.set) isOn.set(!isOn.get());
    }

    void paint(cairo_t* cr, const Rect& bounds) const override;

protected:
    // The switch takes the click; its label beside it does not.
    Rect clickRect() const override;
    void clicked() override { toggle(); }
};

// A switch bound to a Boolean, with its label.
class Toggle final : public Control {
public:
    Toggle(ViewRef label, Binding<bool> isOn) : Control(std::move(label)), isOn(std::move(isOn)) {}
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<ToggleView>();
    }
    void updateView(PlatformView& view, const RepresentableContext& context) const override {
        auto& toggle = static_cast<ToggleView&>(view);
        nameView(toggle, context);
        toggle.isOn = isOn;
    }
    Size sizeFor(const std::optional<Size>& labelSize) const override;

    const Binding<bool> isOn;
};

}  // namespace platform::ui
