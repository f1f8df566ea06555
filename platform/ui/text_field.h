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
        focus(std::nullopt);
        if (text.set) text.set(typed);
        moveCaret(std::nullopt);
        resignFocus();
        if (onCommit) onCommit();
    }

    // Whether typing goes to this field. Taking the focus begins editing, giving it up ends it.
    bool isFocused() const { return focused_; }
    // The field takes the focus with the caret at `caretAt` (none: after the end); the field
    // of the same view tree that had it gives it up.
    void focus(std::optional<std::size_t> caretAt);
    void resignFocus();
    // By the pointer: a press in the box focuses the field with the caret where it was pressed.
    void mouseDownAt(Point location) override;
    // Where the caret goes for a press at `x` of the bounds: before the character whose
    // edge is nearest (none: after the end), as the text is shown now.
    std::optional<std::size_t> caretAt(double x) const;

    // What it is set in (its environment's text style and colour) and the prompt shown while
    // it is empty.
    TextStyle style;
    Color color = Color::black();
    std::string prompt;
    // The caret stands before this byte of the text; none: after its end.
    std::optional<std::size_t> caret;
    // Moves the caret, and has the field drawn again where it stands now.
    void moveCaret(std::optional<std::size_t> at);

    void paint(cairo_t* cr, const Rect& bounds) const override;

private:
    bool focused_ = false;
};

// The field that has the focus among `root` and the views inside it; null when none has.
TextFieldView* focusedTextField(PlatformView& root);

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
