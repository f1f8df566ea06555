#pragma once

#include "platform/base/geometry.h"
#include "platform/desktop/color.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

// Anti-aliased shapes of the view layer, in the user space of a cairo context (points, y down).

// Adds a rectangle with circular corners of `radius` (no more than half a side) to the path.
void roundedRectPath(cairo_t* cr, const Rect& r, double radius);
void setColor(cairo_t* cr, const Color& c);
void fillRoundedRect(cairo_t* cr, const Rect& r, double radius, const Color& c);
// A line of `width` just inside the rectangle's edge.
void strokeRoundedRect(cairo_t* cr, const Rect& r, double radius, const Color& c, double width = 1);

}  // namespace platform::ui
