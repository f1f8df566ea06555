// How the controls size and draw themselves: the shapes of a desktop's controls in the
// platform's colours, the label at their leading side (a button's inside it).

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/control_metrics.h"
#include "platform/ui/shapes.h"
#include "platform/ui/slider.h"
#include "platform/ui/stepper.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"

namespace platform::ui {

namespace {

using namespace metrics;

// kTrack fills an off switch and a slider's track beyond the knob; kAccent fills an on switch and
// the track before the knob.
constexpr Color kTrack{0.80, 0.80, 0.82, 1};
constexpr Color kAccent{0.0, 0.48, 1.0, 1};
// kKnob is the white of knobs and of the stepper's and field's boxes; kEdge is their hairline.
constexpr Color kKnob{1, 1, 1, 1};
constexpr Color kEdge{0, 0, 0, 0.22};
// kGlyph strokes the stepper's chevrons; kPrompt sets an empty field's prompt.
constexpr Color kGlyph{0.25, 0.25, 0.27, 1};
constexpr Color kPrompt{0.55, 0.55, 0.57, 1};

// A missing label measures zero, and kLabelGap follows only a label with width, so an unlabelled
// control starts at its part.
double labelWidth(const std::optional<Size>& s) { return s ? s->width : 0; }
double labelHeight(const std::optional<Size>& s) { return s ? s->height : 0; }
double gapAfter(const std::optional<Size>& s) { return labelWidth(s) > 0 ? kLabelGap : 0; }

// A faint disc 0.5 lower makes a shadow, then a white disc 0.5 smaller with a 0.5-wide edge is
// laid over it.
void knob(cairo_t* cr, double cx, double cy, double radius) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy + 0.5, radius, 0, 2 * M_PI);
    setColor(cr, Color{0, 0, 0, 0.18});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, radius - 0.5, 0, 2 * M_PI);
    setColor(cr, kKnob);
    cairo_fill_preserve(cr);
    setColor(cr, kEdge);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

// An open V whose apex is at cy - dir * half / 2: with y down, dir 1 points up and -1 down; half 3
// spans 6 across and 3 down.
void chevron(cairo_t* cr, double cx, double cy, double half, double dir) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - half, cy + dir * half / 2);
    cairo_line_to(cr, cx, cy - dir * half / 2);
    cairo_line_to(cr, cx + half, cy + dir * half / 2);
    setColor(cr, kGlyph);
    cairo_set_line_width(cr, 1.3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

}  // namespace

// Label, gap, switch: a 50 by 16 label gives 50 + 6 + 32 = 88 wide and max(20, 16) = 20 high.
Size Toggle::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + gapAfter(l) + kSwitchWidth, std::max(kControlHeight, labelHeight(l))};
}
Size Slider::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + gapAfter(l) + kSliderTrackWidth, std::max(kControlHeight, labelHeight(l))};
}
Size Stepper::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + gapAfter(l) + kStepperWidth, std::max(kStepperHeight, labelHeight(l))};
}
// The label sits inside with no gap: 40 by 16 gives 40 + 12 = 52 wide and max(20, 16 + 4) = 20
// high.
Size Button::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + 2 * kLabelInset, std::max(kControlHeight, labelHeight(l) + 2 * kLabelInsetY)};
}
// A field's size is fixed; its label is not measured.
Size TextField::sizeFor(const std::optional<Size>&) const { return Size{kFieldWidth, kFieldHeight}; }

// An unset binding reads as off. A 32 by 18 track has radius 9, and the 7.5 knob centres 9 in from
// the end the state picks.
void ToggleView::paint(cairo_t* cr, const Rect& bounds) const {
    const bool on = isOn.get && isOn.get();
    const Rect track = switchRect(bounds);
    const double radius = track.height() / 2;
    fillRoundedRect(cr, track, radius, on ? kAccent : kTrack);
    strokeRoundedRect(cr, track, radius, Color{0, 0, 0, on ? 0.08 : 0.12}, 0.5);
    const double r = radius - 1.5;
    knob(cr, on ? track.maxX() - radius : track.minX() + radius, track.midY(), r);
}

void SliderView::paint(cairo_t* cr, const Rect& bounds) const {
    const SliderRun run = sliderRun(bounds, labelWidth);
    if (run.end <= run.start) return;
    const Rect track{run.start, bounds.midY() - 2, run.end - run.start, 4};
    fillRoundedRect(cr, track, 2, kTrack);
    const double f = fraction();
    fillRoundedRect(cr, Rect{track.minX(), track.minY(), track.width() * f, track.height()}, 2, kAccent);
    knob(cr, track.minX() + track.width() * f, track.midY(), kSliderKnob / 2);
}

// A divider across the middle splits the box; each chevron sits a quarter of its height in from
// the top or bottom.
void StepperView::paint(cairo_t* cr, const Rect& bounds) const {
    const Rect box = stepperRect(bounds);
    fillRoundedRect(cr, box, 4, kKnob);
    strokeRoundedRect(cr, box, 4, kEdge, 0.75);
    cairo_new_path(cr);
    cairo_move_to(cr, box.minX() + 2, box.midY());
    cairo_line_to(cr, box.maxX() - 2, box.midY());
    setColor(cr, Color{0, 0, 0, 0.12});
    cairo_set_line_width(cr, 0.75);
    cairo_stroke(cr);
    chevron(cr, box.midX(), box.minY() + box.height() / 4, 3, 1);
    chevron(cr, box.midX(), box.maxY() - box.height() / 4, 3, -1);
}

// Borderless buttons draw nothing here, only their label; others fade from 0.45 white at the top
// to 0.15 at the bottom.
void ButtonView::paint(cairo_t* cr, const Rect& bounds) const {
    if (style == ButtonStyleKind::Borderless) return;
    // A bezel that lets the colour behind it show: a light sheen from the top and a fine edge.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, bounds.minY(), 0, bounds.maxY());
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.15);
    cairo_new_path(cr);
    roundedRectPath(cr, bounds, 5);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    strokeRoundedRect(cr, bounds, 5, Color{0, 0, 0, 0.2}, 0.75);
}

// An empty field shows its prompt with the caret at 0; otherwise the caret stands at its byte or
// the end. A 232-wide room with the caret at 250 scrolls by 250 + 1 - 232 = 19.
void TextFieldView::paint(cairo_t* cr, const Rect& bounds) const {
    const Rect box = fieldBox(bounds);
    fillRoundedRect(cr, box, 3, kKnob);
    strokeRoundedRect(cr, box, 3, Color{0, 0, 0, 0.3}, 1);
    const Rect inner = fieldTextRect(box);
    const std::string shown = text.get ? text.get() : std::string{};
    const TextLayout layout(shown.empty() ? prompt : shown, style);
    const double caretAt = shown.empty() ? 0 : layout.caretX(caret.value_or(shown.size()));
    const double offset = fieldScroll(caretAt, inner.width());
    const double top = inner.midY() - layout.size().height / 2;
    // The clip keeps scrolled text and caret inside the room; the restore lifts it for later
    // painting.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, inner.minX(), inner.minY(), inner.width(), inner.height());
    cairo_clip(cr);
    layout.draw(cr, Point{inner.minX() - offset, top}, shown.empty() ? kPrompt : color);
    cairo_new_path(cr);
    cairo_rectangle(cr, inner.minX() + caretAt - offset, top + 1, 1, std::max(0.0, layout.size().height - 2));
    setColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Fills the whole bounds in one colour.
void ColorFillView::paint(cairo_t* cr, const Rect& bounds) const {
    cairo_new_path(cr);
    cairo_rectangle(cr, bounds.minX(), bounds.minY(), bounds.width(), bounds.height());
    setColor(cr, color);
    cairo_fill(cr);
}

}  // namespace platform::ui
