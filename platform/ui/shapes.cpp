/*
 * Draws rounded rectangles on a cairo context: a path of four quarter arcs, whose joins make the
 * straight sides, filled or stroked in a colour.
 */
#include "platform/ui/shapes.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    // Clamped so that the arcs never overlap: a 40×20 rectangle asking for radius 15 gets 10.
    const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    // The corners are drawn clockwise on a y-down screen, starting at the top-right. cairo_arc
    // joins each arc to the one before with a line, which forms the sides.
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void fillRoundedRect(cairo_t* cr, const Rect& r, double radius, const Color& c) {
    if (!(r.width() > 0) || !(r.height() > 0)) return;
    cairo_new_path(cr);
    roundedRectPath(cr, r, radius);
    setColor(cr, c);
    cairo_fill(cr);
}

void strokeRoundedRect(cairo_t* cr, const Rect& r, double radius, const Color& c, double width) {
    // The stroke is centred on a rectangle inset by half the width, so the line stays inside `r`.
    // The radius shrinks by the same amount: width 2 on a 100×50 rectangle with radius 8 strokes
    // {1,1,98,48} with radius 7.
    if (!(r.width() > width) || !(r.height() > width)) return;
    const double h = width / 2;
    cairo_new_path(cr);
    roundedRectPath(cr, Rect{r.minX() + h, r.minY() + h, r.width() - width, r.height() - width},
                    std::max(0.0, radius - h));
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

}  // namespace platform::ui
