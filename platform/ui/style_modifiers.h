#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/desktop/color.h"
#include "platform/text/text_style.h"
#include "platform/ui/control.h"
#include "platform/ui/modifiers.h"

namespace platform::ui {

enum class Font { Body, Headline, Caption, Footnote };
enum class ButtonStyleKind { Automatic, Bordered, Borderless };

// The text style of the texts inside.
struct FontKey {
    using Value = Font;
    static Value defaultValue() { return Font::Body; }
};
// The colour of the texts and pictograms inside; absent: the toolkit's default.
struct ForegroundColorKey {
    using Value = std::optional<Color>;
    static Value defaultValue() { return std::nullopt; }
};
// How the buttons inside look.
struct ButtonStyleKey {
    using Value = ButtonStyleKind;
    static Value defaultValue() { return ButtonStyleKind::Automatic; }
};

// How the lines of a text that takes several lines are aligned with each other.
struct MultilineTextAlignmentKey {
    using Value = TextAlignment;
    static Value defaultValue() { return TextAlignment::Leading; }
};

inline ViewRef font(ViewRef content, Font f) { return environment<FontKey>(std::move(content), f); }
inline ViewRef foregroundColor(ViewRef content, Color c) {
    return environment<ForegroundColorKey>(std::move(content), c);
}
inline ViewRef buttonStyle(ViewRef content, ButtonStyleKind style) {
    return environment<ButtonStyleKey>(std::move(content), style);
}
inline ViewRef multilineTextAlignment(ViewRef content, TextAlignment alignment) {
    return environment<MultilineTextAlignmentKey>(std::move(content), alignment);
}
inline ViewRef accessibilityLabel(ViewRef content, std::string label) {
    return environment<AccessibilityLabelKey>(std::move(content),
                                              std::optional<std::string>(std::move(label)));
}

}  // namespace platform::ui
