#pragma once

#include <string>

namespace platform {

enum class TextWeight { Regular, Bold };
enum class TextAlignment { Leading, Center, Trailing };

// How a run of text is set: the font family (a fontconfig name or list), its size in
// points (or in whatever unit the drawing uses) and its weight.
struct TextStyle {
    std::string family = "sans-serif";
    double size = 13;
    TextWeight weight = TextWeight::Regular;
};

}  // namespace platform
