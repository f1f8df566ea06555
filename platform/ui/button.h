#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/ui/control.h"
#include "platform/ui/style_modifiers.h"

namespace platform::ui {

// The platform view of a push button.
class ButtonView final : public ControlView {
public:
    std::function<void()> action;
    // Bordered (and automatic) buttons show a bezel; borderless ones only their label.
    ButtonStyleKind style = ButtonStyleKind::Automatic;
    void paint(cairo_t* cr, const Rect& bounds) const override;
    // The user clicks it. By the pointer, it acts when the button is let go over it.
    void press() {
        if (action) action();
    }

protected:
    void clicked() override { press(); }
};

// A push button showing its label; how it looks comes from the button style around it.
class Button final : public Control {
public:
    // The room between a button's edge and its label, across and down.
    static constexpr double kLabelInset = 6;
    static constexpr double kLabelInsetY = 2;

    Button(ViewRef label, std::function<void()> action)
        : Control(std::move(label)), action(std::move(action)) {}
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<ButtonView>();
    }
    void updateView(PlatformView& view, const RepresentableContext& context) const override {
        auto& button = static_cast<ButtonView&>(view);
        nameView(button, context);
        button.action = action;
        button.style = context.environment.get<ButtonStyleKey>();
    }
    Size sizeFor(const std::optional<Size>& labelSize) const override;

    const std::function<void()> action;
};

}  // namespace platform::ui
