#pragma once

// Where the parts of the controls stand in their bounds, shared by their drawing and their
// handling of the pointer. Each part is centred across the control's height, so a rectangle
// here is the same with y up (the view's bounds) and y down (the drawing's user space).

#include <algorithm>

#include "platform/base/geometry.h"

namespace platform::ui::metrics {

constexpr double kControlHeight = 20;
constexpr double kSwitchWidth = 32;
constexpr double kSwitchHeight = 18;
constexpr double kSliderTrackWidth = 160;
constexpr double kSliderKnob = 14;
constexpr double kStepperWidth = 15;
constexpr double kStepperHeight = 22;
constexpr double kFieldWidth = 240;
constexpr double kFieldHeight = 22;
constexpr double kFieldInset = 4;
// Between a label and the part of the control beside it.
constexpr double kLabelGap = 6;

// The part of `r` `width` wide at its trailing end, `height` high, centred vertically.
inline Rect trailingPart(const Rect& r, double width, double height) {
    const double w = std::min(r.width(), width), h = std::min(r.height(), height);
    return Rect{r.maxX() - w, r.midY() - h / 2, w, h};
}

inline Rect switchRect(const Rect& bounds) { return trailingPart(bounds, kSwitchWidth, kSwitchHeight); }
inline Rect stepperRect(const Rect& bounds) { return trailingPart(bounds, kStepperWidth, kStepperHeight); }

// The run of a slider's knob centre: from `start` (the minimum) to `end` (the maximum),
// after a label `labelWidth` wide. Empty (end <= start) when the bounds leave no room.
struct SliderRun {
    double start, end;
};
inline SliderRun sliderRun(const Rect& bounds, double labelWidth) {
    return SliderRun{bounds.minX() + labelWidth + (labelWidth > 0 ? kLabelGap : 0) + kSliderKnob / 2,
                     bounds.maxX() - kSliderKnob / 2};
}

// A text field's box, and the room for its text inside it.
inline Rect fieldBox(const Rect& bounds) {
    const double h = std::min(bounds.height(), kFieldHeight);
    return Rect{bounds.minX(), bounds.midY() - h / 2, bounds.width(), h};
}
inline Rect fieldTextRect(const Rect& box) {
    return Rect{box.minX() + kFieldInset, box.minY() + 1, std::max(0.0, box.width() - 2 * kFieldInset),
                std::max(0.0, box.height() - 2)};
}

// How far a field's text is moved to the left: a text longer than the field scrolls within
// it so that the caret (`caretX` from the text's start) stays in view.
inline double fieldScroll(double caretX, double textWidth) { return std::max(0.0, caretX + 1 - textWidth); }

}  // namespace platform::ui::metrics
