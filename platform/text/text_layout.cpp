/*
 * Lays out a string with Pango and draws it with cairo. Every layout is made in one shared context
 * set to unhinted, unrounded metrics at 72 dpi, so one font point is one user-space unit. All
 * Pango calls, in construction, caret queries, drawing and destruction alike, run under one
 * process-wide mutex. The constructor measures once and caches size, ink box, baseline, line count
 * and ellipsis state, with x values shifted so the logical box starts at zero.
 */
#include "platform/text/text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

std::mutex& textMutex() {
    static std::mutex m;
    return m;
}

namespace {

// The context every layout is made in: its own font map, unhinted metrics and unrounded
// glyph positions, so that sizes scale exactly. Made once, under the text lock.
PangoContext* sharedContext() {
    // The lambda runs once; the context keeps its own reference to the font map, so the local one
    // is dropped.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(c, 72);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

// Pango counts in 1/PANGO_SCALE units: with the usual scale of 1024, 12.5 points become 12800.
int pangoUnits(double v) { return int(std::lround(v * PANGO_SCALE)); }
double fromPango(int v) { return double(v) / PANGO_SCALE; }

}  // namespace

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
};

TextLayout::TextLayout(const std::string& text, const TextStyle& style, Options options)
    : impl_(std::make_unique<Impl>()) {
    std::lock_guard lock(textMutex());
    PangoLayout* layout = pango_layout_new(sharedContext());
    impl_->layout = layout;
    // Invalid UTF-8 is replaced so that Pango accepts the text.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);

    PangoFontDescription* font = pango_font_description_from_string(style.family.c_str());
    // An absolute size avoids resolution scaling; sizes below one Pango unit are raised to one
    // unit.
    pango_font_description_set_absolute_size(font, std::max(1.0, style.size * PANGO_SCALE));
    pango_font_description_set_weight(
        font, style.weight == TextWeight::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    if (options.width) {
        // A width wraps at words, breaking inside a word that is too wide on its own; a width that
        // rounds to zero or less becomes one unit.
        pango_layout_set_width(layout, std::max(1, pangoUnits(*options.width)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (options.height) {
        // A height ellipsizes at the end of whatever overflows; Pango reads a negative height as a
        // line count, so it is clamped to 0.
        pango_layout_set_height(layout, std::max(0, pangoUnits(*options.height)));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, options.alignment == TextAlignment::Center     ? PANGO_ALIGN_CENTER
                                       : options.alignment == TextAlignment::Trailing ? PANGO_ALIGN_RIGHT
                                                                                      : PANGO_ALIGN_LEFT);

    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    // The box is the lines' logical extent; centred or trailing lines sit inside it as
    // they sit inside the given width.
    offset_ = fromPango(logical.x);
    size_ = Size{fromPango(logical.width), fromPango(logical.height)};
    // The ink box's x becomes relative to the logical box; its y stays relative to the top of the
    // layout.
    ink_ = Rect{fromPango(ink.x) - offset_, fromPango(ink.y), fromPango(ink.width), fromPango(ink.height)};
    baseline_ = fromPango(pango_layout_get_baseline(layout));
    lines_ = pango_layout_get_line_count(layout);
    ellipsized_ = pango_layout_is_ellipsized(layout);
}

TextLayout::~TextLayout() {
    std::lock_guard lock(textMutex());
    if (impl_->layout) g_object_unref(impl_->layout);
}

double TextLayout::caretX(std::size_t index) const {
    std::lock_guard lock(textMutex());
    const char* text = pango_layout_get_text(impl_->layout);
    const std::size_t length = std::strlen(text);
    PangoRectangle pos;
    pango_layout_index_to_pos(impl_->layout, int(std::min(index, length)), &pos);
    // Past the last character: the end of its line.
    if (index >= length && length > 0) {
        PangoRectangle ink, logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(impl_->layout, lines_ - 1), &ink,
                                      &logical);
        return fromPango(logical.x + logical.width) - offset_;
    }
    return fromPango(pos.x) - offset_;
}

void TextLayout::draw(cairo_t* cr, Point topLeft, const Color& color) const {
    if (!cr) return;
    std::lock_guard lock(textMutex());
    cairo_save(cr);
    // Shifting by -offset_ puts the left edge of the logical box at topLeft.x, matching the cached
    // sizes.
    cairo_translate(cr, topLeft.x - offset_, topLeft.y);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    pango_cairo_show_layout(cr, impl_->layout);
    cairo_restore(cr);
}

}  // namespace platform
