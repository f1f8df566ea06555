// How the hosting view paints its tree: in tree order onto one cairo surface that is put
// onto the window's bitmap.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/imaging/bitmap_context.h"
#include "platform/text/cairo_image.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hosting_node.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/shapes.h"
#include "platform/ui/symbols.h"
#include "platform/ui/system_image.h"

namespace platform::ui {

namespace {

// kGroupFill and kGroupEdge draw a group box's panel; kScrollThumb draws the scroll indicator.
constexpr Color kGroupFill{1, 1, 1, 0.35};
constexpr Color kGroupEdge{0, 0, 0, 0.14};
constexpr Color kScrollThumb{0, 0, 0, 0.35};

// The pixels the canvas of a view on `pixels` covers.
PixelBox canvasBox(const Rect& pixels) {
    // The origin rounds to the nearest pixel and the size rounds up: x 10.4 with width 100.2 gives
    // x0 10 and x1 111.
    const int x = int(std::lround(pixels.minX())), y = int(std::lround(pixels.minY()));
    return PixelBox{x, y, x + int(std::ceil(pixels.width())), y + int(std::ceil(pixels.height()))};
}

}  // namespace

// The surface the tree is painted on, made at the first thing painted, and put onto the
// bitmap before a platform view that draws itself and at the end.
class HostingView::Canvas {
public:
    Canvas(BitmapContext& context, const Rect& pixels, double scale, double scroll)
        : context(context), pixels(pixels), scale(scale), scroll(scroll) {}
    ~Canvas() {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The context to paint on, in the content's points; null when no surface can be made.
    cairo_t* cr() {
        // Made on the first request at the box's size, scaled from points to pixels and moved up
        // by the scroll; an empty box makes none, so a later call tries again.
        if (!surface_) {
            const PixelBox box = canvasBox(pixels);
            if (box.empty()) return nullptr;
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.x1 - box.x0, box.y1 - box.y0);
            cr_ = cairo_create(surface_);
            cairo_scale(cr_, scale, scale);
            cairo_translate(cr_, 0, -scroll);
        }
        // A request counts as painting, so flush composites only after one; a context in error
        // yields null and the caller skips its drawing.
        dirty_ = true;
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? cr_ : nullptr;
    }

    // Puts what was painted onto the bitmap at the box's corner, then clears the surface so it is
    // not put down again over a subview drawn in between.
    void flush() {
        if (!dirty_) return;
        dirty_ = false;
        const PixelBox box = canvasBox(pixels);
        if (const ImageRef image = imageFromCairoSurface(surface_)) context.drawImage(*image, box.x0, box.y0);
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    BitmapContext& context;
    const Rect pixels;
    const double scale;
    const double scroll;

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool dirty_ = false;
};

// With no tree nothing is drawn; the thumb is painted after the tree so it lies over the content.
void HostingView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    if (!tree_) return;
    Canvas canvas(context, rect, scale, scroll_);
    paint(*tree_, canvas);
    if (maximumScrollOffset() > 0) {
        // Where the visible part lies in the whole content.
        if (cairo_t* cr = canvas.cr()) {
            // The thumb's share of the height is the content's visible share, at least 20: h 400
            // over 1600 gives 100. y adds scroll_ since the canvas is shifted up by it.
            const double h = frame.height(), thumb = std::max(20.0, h * h / contentHeight_);
            const double y = scroll_ + (h - thumb) * scroll_ / maximumScrollOffset();
            fillRoundedRect(cr, Rect{frame.width() - 8, y + 2, 5, thumb - 4}, 2.5, kScrollThumb);
        }
    }
    canvas.flush();
}

std::optional<std::vector<PixelBox>> HostingView::changedPixels(const BitmapContext& context,
                                                                const Rect& rect, double scale,
                                                                std::uint64_t canvas) const {
    std::vector<Placement> placed;
    bool paintsCanvas = maximumScrollOffset() > 0;
    if (tree_) placements(*tree_, rect, scale, placed, paintsCanvas);
    auto changes = changesOfPlaced(std::move(placed), context, scale, canvas);
    const Drawn now{canvas, rect, scale, reportedChanges()};
    // drawn_ keeps this call's record for the next; same tells whether canvas, rect, scale and
    // reported changes all match the last call.
    const bool same = std::exchange(drawn_, now) == now;
    // What the canvas shows may have changed anywhere once the tree was laid out again or a
    // view of it reported a change.
    if (changes && paintsCanvas && !same) changes->push_back(canvasBox(rect));
    return changes;
}

// Walks the tree as paint does: clips, text layouts, symbols and group boxes paint on the canvas,
// so they only mark it and descend; these branches must match paint's.
void HostingView::placements(const Node& node, const Rect& pixels, double scale,
                             std::vector<Placement>& placed, bool& paintsCanvas) const {
    const View& view = *node.view;
    if (dynamic_cast<const ClipShape*>(&view) || node.placedLayout ||
        dynamic_cast<const SystemImage*>(&view) || dynamic_cast<const GroupBox*>(&view)) {
        paintsCanvas = true;
        for (const auto& child : node.children) placements(child, pixels, scale, placed, paintsCanvas);
        return;
    }
    if (node.platformView) {
        if (node.platformView->paintsWithHost())
            paintsCanvas = true;
        else
            placed.push_back(Placement{node.platformView, subviewRect(*node.platformView, pixels, scale)});
    }
    for (const auto& child : node.children) placements(child, pixels, scale, placed, paintsCanvas);
}

void HostingView::paint(const Node& node, Canvas& canvas) const {
    const View& view = *node.view;
    const Rect& r = node.rect;
    // Children are clipped to a rounded rectangle whose radius is the smaller corner size; without
    // a context they are skipped, subviews included.
    if (const auto* clip = dynamic_cast<const ClipShape*>(&view)) {
        cairo_t* cr = canvas.cr();
        if (!cr) return;
        cairo_save(cr);
        cairo_new_path(cr);
        roundedRectPath(cr, r, std::min(clip->shape.cornerSize.width, clip->shape.cornerSize.height));
        cairo_clip(cr);
        for (const auto& child : node.children) paint(child, canvas);
        cairo_restore(cr);
        return;
    }
    // A placed text layout is drawn at the node's top-left in its colour; its children are not
    // visited.
    if (node.placedLayout) {
        if (cairo_t* cr = canvas.cr()) node.placedLayout->draw(cr, r.origin, node.color);
        return;
    }
    // A symbol fills the largest square centred in the rect; a zero side draws nothing.
    if (const auto* symbol = dynamic_cast<const SystemImage*>(&view)) {
        const double side = std::min(r.width(), r.height());
        if (cairo_t* cr = canvas.cr(); cr && side > 0)
            drawSymbol(cr, symbol->name, Rect{r.midX() - side / 2, r.midY() - side / 2, side, side},
                       node.color);
        return;
    }
    // A view painting with the host draws on the canvas; any other is drawn onto the bitmap after
    // a flush, so earlier painting lies under it.
    if (node.platformView) {
        if (node.platformView->paintsWithHost()) {
            if (cairo_t* cr = canvas.cr()) node.platformView->paint(cr, r);
        } else {
            canvas.flush();
            drawSubview(*node.platformView, canvas.context, canvas.pixels, canvas.scale);
        }
    }
    // Label, then a panel from 3 below it to the rect's bottom, then the content: r from 0 to 100
    // with the label ending at 18 gives a panel at 21, 79 high.
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        paint(node.children[0], canvas);
        const Rect& label = node.children[0].rect;
        const Rect box{r.minX(), label.maxY() + GroupBox::kLabelGap, r.width(),
                       std::max(0.0, r.maxY() - label.maxY() - GroupBox::kLabelGap)};
        if (cairo_t* cr = canvas.cr()) {
            fillRoundedRect(cr, box, 6, kGroupFill);
            strokeRoundedRect(cr, box, 6, kGroupEdge, 1);
        }
        paint(node.children[1], canvas);
        return;
    }
    for (const auto& child : node.children) paint(child, canvas);
}

}  // namespace platform::ui
