#pragma once

#include <optional>

#include "platform/base/geometry.h"

namespace vantorel {

// The side of its screen along which a status-bar button's bar stands.
enum class BarSide { Top, Bottom, Left, Right };

// The side of a screen of `frame` along which the bar of `button` stands (global points,
// y up). A bar wider than high (or square) stands at the top or the bottom, whichever half
// of the screen holds its middle, one higher than wide at the left or the right. Without the
// bar's frame, the side of the screen nearest to the button; the top or the bottom when the
// button is as near to one of them as to the left or the right (a bar in a corner).
BarSide barSideOf(const platform::Rect& button, const std::optional<platform::Rect>& bar,
                  const platform::Rect& frame);

// Where a popup of `size` opened from a status-bar button goes: beside `clearOf` (the
// button, or the bar that holds it) on the side away from the bar (below a bar at the top,
// above one at the bottom, right of one at the left, left of one at the right), along the bar
// where the pointer places it (`alongTray`: the popup's left edge for a bar at the top or
// bottom, its bottom edge for one at a side), all of it inside `area`, the visible frame of
// the button's screen. A popup that does not fit between `clearOf` and the area's far edge
// is cut to that room rather than laid over the button; one longer than the area along the
// bar is cut to the area.
platform::Rect popupFrameAtButton(const platform::Rect& clearOf, BarSide side, platform::Size size,
                                  platform::Point alongTray, const platform::Rect& area);

}  // namespace vantorel
