#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/desktop/color.h"
#include "platform/imaging/image.h"
#include "platform/text/text_style.h"

typedef struct _cairo cairo_t;

namespace platform {

// A paragraph of UTF-8 text set with Pango over fontconfig and FreeType: shaped (any script,
// kerning, colour emoji), broken into lines at word boundaries when a width is given, and
// cut with an ellipsis where a given height leaves no room for more lines. Line feeds start
// new lines. Invalid UTF-8 is shown as replacement characters.
//
// Metrics are not hinted, so a layout measured in points draws the same at any scale.
// Every use of the text stack goes through textMutex(); a layout may be made and drawn on
// any thread.
class TextLayout {
public:
    struct Options {
        // Lines are broken to fit this width; none: one line per line feed.
        std::optional<double> width{};
        // Lines that do not fit this height are dropped and the last one kept ends in an
        // ellipsis; none: every line is kept.
        std::optional<double> height{};
        TextAlignment alignment = TextAlignment::Leading;
    };

    TextLayout(const std::string& text, const TextStyle& style, Options options);
    TextLayout(const std::string& text, const TextStyle& style) : TextLayout(text, style, Options{}) {}
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The logical size: the widest line's advance across, the lines' heights down.
    Size size() const { return size_; }
    // The ink's extent, from the layout's top-left corner, y down.
    Rect inkRect() const { return ink_; }
    // The first line's baseline below the top.
    double baseline() const { return baseline_; }
    int lineCount() const { return lines_; }
    bool isEllipsized() const { return ellipsized_; }
    // Where a caret before the character at byte `index` of the text stands, from the box's
    // left edge (the end of the text for an index past it).
    double caretX(std::size_t index) const;

    // Draws the layout with its top-left corner at `topLeft` (user space of `cr`, y down)
    // in `color`; colour glyphs keep their own colours.
    void draw(cairo_t* cr, Point topLeft, const Color& color) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Size size_{};
    double offset_ = 0;  // the box's left edge inside Pango's layout
    Rect ink_{};
    double baseline_ = 0;
    int lines_ = 0;
    bool ellipsized_ = false;
};

// The one lock of the text stack (Pango, fontconfig and FreeType are not safe to share
// across threads).
std::mutex& textMutex();

}  // namespace platform
