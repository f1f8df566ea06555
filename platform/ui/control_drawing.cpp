// How the controls size and draw themselves: plain shapes in the platform's colours, the
// label beside or inside them.

#include <algorithm>

#include "platform/imaging/bitmap_context.h"
#include "platform/ui/button.h"
#include "platform/ui/color_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/stepper.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toggle.h"

namespace platform::ui {

namespace {

constexpr double kControlHeight = 20;
constexpr double kSwitchWidth = 32;
constexpr double kSliderTrackWidth = 160;
constexpr double kStepperWidth = 16;
constexpr double kFieldWidth = 240;
constexpr double kButtonInset = 6;

double labelWidth(const std::optional<Size>& s) { return s ? s->width : 0; }
double labelHeight(const std::optional<Size>& s) { return s ? s->height : 0; }

void fill(BitmapContext& context, const Rect& r, const Color& c) {
    context.setFillColor(c.red, c.green, c.blue, c.alpha);
    context.fillRect(r);
}

// The part of `rect` (pixels, y down) `width` points wide at its trailing end, `height`
// points high, centred vertically.
Rect trailingPart(const Rect& rect, double width, double height, double scale) {
    const double w = std::min(rect.width(), width * scale);
    const double h = std::min(rect.height(), height * scale);
    return Rect{rect.maxX() - w, rect.midY() - h / 2, w, h};
}

constexpr Color kTrack{0.78, 0.78, 0.8, 1};
constexpr Color kAccent{0.0, 0.48, 1.0, 1};
constexpr Color kKnob{1, 1, 1, 1};

}  // namespace

Size Toggle::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + kSwitchWidth + 4, std::max(kControlHeight, labelHeight(l))};
}
Size Slider::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + kSliderTrackWidth + 4, std::max(kControlHeight, labelHeight(l))};
}
Size Stepper::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + kStepperWidth + 4, std::max(kControlHeight, labelHeight(l))};
}
Size Button::sizeFor(const std::optional<Size>& l) const {
    return Size{labelWidth(l) + 2 * kButtonInset, std::max(kControlHeight, labelHeight(l) + 4)};
}
Size TextField::sizeFor(const std::optional<Size>&) const { return Size{kFieldWidth, kControlHeight}; }

void ToggleView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    const bool on = isOn.get && isOn.get();
    const Rect track = trailingPart(rect, kSwitchWidth, 16, scale);
    fill(context, track, on ? kAccent : kTrack);
    const double knob = track.height();
    fill(context, Rect{on ? track.maxX() - knob : track.minX(), track.minY(), knob, knob}, kKnob);
}

void SliderView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    const Rect track = trailingPart(rect, kSliderTrackWidth, 4, scale);
    fill(context, track, kTrack);
    if (!value.get || maximum <= minimum) return;
    const double f = std::clamp((value.get() - minimum) / (maximum - minimum), 0.0, 1.0);
    fill(context, Rect{track.minX(), track.minY(), track.width() * f, track.height()}, kAccent);
    const double knob = 12 * scale;
    fill(context, Rect{track.minX() + track.width() * f - knob / 2, track.midY() - knob / 2, knob, knob},
         kKnob);
}

void StepperView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    const Rect box = trailingPart(rect, kStepperWidth, kControlHeight, scale);
    fill(context, box, kTrack);
    fill(context, Rect{box.minX(), box.midY() - scale / 2, box.width(), scale}, kKnob);
}

void TextFieldView::drawContent(BitmapContext& context, const Rect& rect, double /*scale*/) const {
    fill(context, rect, kKnob);
}

void ColorFillView::drawContent(BitmapContext& context, const Rect& rect, double /*scale*/) const {
    fill(context, rect, color);
}

}  // namespace platform::ui
