#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The texts of a view and of everything inside it, joined in tree order: what a label
// reads as. Pictures read as nothing.
std::string textOf(const View& view);

// The name a control is known by to assistive technology and to the simulated user, in
// place of what its label reads as (set with accessibilityLabel()).
struct AccessibilityLabelKey {
    using Value = std::optional<std::string>;
    static Value defaultValue() { return std::nullopt; }
};

// The platform view of a control: it keeps the name it is found by and reacts to the user.
// A click (a press on clickRect() let go there again) runs clicked(); a press let go
// elsewhere does nothing.
class ControlView : public PlatformView {
public:
    // What the label reads as, or the accessibility label when one was set.
    std::string label;
    // The width the label takes at the control's leading side (set by the layout).
    double labelWidth = 0;
    bool paintsWithHost() const override { return true; }

    void mouseDownAt(Point location) override { clickStarted_ = clickRect().contains(location); }
    void mouseUpAt(Point location) override {
        if (std::exchange(clickStarted_, false) && clickRect().contains(location)) clicked();
    }

protected:
    // The part of the bounds that takes a click.
    virtual Rect clickRect() const { return bounds(); }
    virtual void clicked() {}

private:
    bool clickStarted_ = false;
};

// A control of the declarative view layer: a labelled view shown through a control view.
// Its label is a child, laid out over the control, so that its pictures are shown and its
// hover actions run.
class Control : public ViewRepresentable {
public:
    explicit Control(ViewRef label) : label_(std::move(label)) {}
    std::vector<ViewRef> children() const override { return {label_}; }
    const ViewRef& label() const { return label_; }
    // The size it asks for, given the size its label asks for.
    virtual Size sizeFor(const std::optional<Size>& labelSize) const = 0;
    // True for a control that takes the whole width it is offered (a slider, a text field).
    virtual bool fillsWidth() const { return false; }

protected:
    // Names the control view after the label or the accessibility label.
    void nameView(ControlView& view, const RepresentableContext& context) const {
        const auto accessibility = context.environment.get<AccessibilityLabelKey>();
        view.label = accessibility ? *accessibility : (label_ ? textOf(*label_) : std::string{});
    }

private:
    ViewRef label_;
};

}  // namespace platform::ui
