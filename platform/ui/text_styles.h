#pragma once

#include <cmath>

#include "platform/text/text_style.h"
#include "platform/ui/style_modifiers.h"

namespace platform::ui {

// The family every text of the view layer is set in: the desktop's sans-serif face.
inline constexpr const char* kTextFamily = "sans-serif";

// The size and weight of a text style.
inline TextStyle textStyleFor(Font font) {
    switch (font) {
        case Font::Caption:
        case Font::Footnote:
            return TextStyle{kTextFamily, 10, TextWeight::Regular};
        case Font::Headline:
            return TextStyle{kTextFamily, 13, TextWeight::Bold};
        case Font::Body:
            break;
    }
    return TextStyle{kTextFamily, 13, TextWeight::Regular};
}

// The side of the square a symbol takes in a text of `style`.
inline double symbolSizeFor(const TextStyle& style) { return std::round(style.size * 1.25); }

}  // namespace platform::ui
