#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/binding.h"
#include "platform/ui/control.h"
#include "platform/ui/text_styles.h"

namespace platform::ui {

// The platform view of a one-line editable text.
class TextFieldView final : public ControlView {
public:
    Binding<std::string> text;
    std::function<void(bool)> onEditingChanged;
    std::function<void()> onCommit;

    // The user clicks into the field, replaces its text with `typed` and presses Return.
    void type(const std::string& typed) {
        if (onEditingChanged) onEditingChanged(true);
        if (text.set) text.set(typed);
        caret.reset();
        if (onEditingChanged) onEditingChanged(false);
        if (onCommit) onCommit();
    }

    // What it is set in (its environment's text style and colour) and the prompt shown while
    // it is empty.
    TextStyle style;
    Color color = Color::black();
    std::string prompt;
    // The caret stands before this byte of the text; none: after its end.
    std::optional<std::size_t> caret;

    void paint(cairo_t* cr, const Rect& bounds) const override;
};

// An editable text bound to a string; the prompt is its label and shows while it is empty.
class TextField final : public Control {
public:
    TextField(std::string prompt, Binding<std::string> text, std::function<void(bool)> onEditingChanged = {},
              std::function<void()> onCommit = {})
        : Control(std::make_shared<Text>(std::move(prompt))),
          text(std::move(text)),
          onEditingChanged(std::move(onEditingChanged)),
          onCommit(std::move(onCommit)) {}
    // The prompt is drawn by the field itself, not laid out as a child.
    std::vector<ViewRef> children() const override { return {}; }
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<TextFieldView>();
    }
    void updateView(PlatformView& view, const RepresentableContext& context) const override {
        auto& field = static_cast<TextFieldView&>(view);
        nameView(field, context);
        field.text = text;
        field.onEditingChanged = onEditingChanged;
        field.onCommit = onCommit;
        field.style = textStyleFor(context.environment.get<FontKey>());
        field.color = context.environment.get<ForegroundColorKey>().value_or(Color::black());
        field.prompt = label() ? textOf(*label()) : std::string{};
    }
    Size sizeFor(const std::optional<Size>& labelSize) const override;
    bool fillsWidth() const override { return true; }

    const Binding<std::string> text;
    const std::function<void(bool)> onEditingChanged;
    const std::function<void()> onCommit;
};

}  // namespace platform::ui
