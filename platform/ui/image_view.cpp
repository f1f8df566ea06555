/*
 * Paints an ImageView's picture through a cairo surface that it keeps between draws, and builds
 * the view for an Image from its named asset.
 */
#include "platform/ui/image_view.h"

#include <cairo.h>

#include "platform/desktop/image_asset.h"
#include "platform/text/cairo_image.h"

namespace platform::ui {

void ImageView::paint(cairo_t* cr, const Rect& bounds) const {
    if (!image || image->width() <= 0 || image->height() <= 0 || !(bounds.width() > 0) ||
        !(bounds.height() > 0))
        return;
    // The surface is made again only when `image` is another reference than the one the kept
    // surface came from. A failed conversion leaves no surface, and then nothing is drawn.
    if (surfaceOf_ != image) {
        surface_.reset(cairoSurfaceFromImage(image), cairo_surface_destroy);
        surfaceOf_ = image;
    }
    if (!surface_) return;
    // Stretched over the bounds.
    cairo_save(cr);
    cairo_translate(cr, bounds.minX(), bounds.minY());
    // Each axis is scaled on its own, so the aspect ratio is not kept: a 100×50 image in 200×200
    // bounds gets x×2 and y×4.
    cairo_scale(cr, bounds.width() / image->width(), bounds.height() / image->height());
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image->width(), image->height());
    cairo_fill(cr);
    cairo_restore(cr);
}

PlatformViewRef Image::makeView(const RepresentableContext&) const {
    auto view = std::make_shared<ImageView>();
    view->image = imageNamed(assetName);
    return view;
}

}  // namespace platform::ui
