/*
 * Implements the platform view tree: parents own their subviews through shared pointers, and
 * subviews point back with a raw pointer that the parent clears. Drawing maps each subview's y-up
 * point frame to a y-down pixel rectangle. For partial redraws, each plain view remembers the
 * canvas, scale and placements of its last asked draw. Hit testing and coordinate conversion walk
 * the same links.
 */
#include "platform/ui/platform_view.h"

#include <algorithm>
#include <typeinfo>

#include "platform/desktop/window.h"

namespace platform::ui {

PlatformView::~PlatformView() {
    // Subviews held elsewhere may outlive this view, so their link up is cleared rather than left
    // pointing at a destroyed parent.
    for (auto& v : subviews_) v->superview_ = nullptr;
}

void PlatformView::addSubview(std::shared_ptr<PlatformView> view) {
    // Null and the view itself are ignored. Removing first means a view is never listed twice, and
    // adding an existing subview again moves it to the end, in front of its siblings.
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(std::move(view));
}

void PlatformView::removeFromSuperview() {
    PlatformView* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    // Keeps this view alive until the erase has returned.
    const auto self = shared_from_this();
    std::erase_if(parent->subviews_, [&](const auto& v) { return v.get() == this; });
}

void PlatformView::draw(BitmapContext& context, const Rect& rect, double scale) const {
    drawContent(context, rect, scale);
    // When drawsSubviews() is true, drawContent has already drawn the subviews.
    if (drawsSubviews()) return;
    for (const auto& v : subviews_) drawSubview(*v, context, rect, scale);
}

Rect PlatformView::subviewRect(const PlatformView& v, const Rect& rect, double scale) {
    const Rect& f = v.frame;
    // Example: rect {0,0,200,100} at scale 2 and frame {10,10,20,20} give x 20, y 100−30·2 = 40,
    // and size 40×40.
    return Rect{rect.minX() + f.minX() * scale, rect.maxY() - f.maxY() * scale, f.width() * scale,
                f.height() * scale};
}

void PlatformView::drawSubview(const PlatformView& v, BitmapContext& context, const Rect& rect,
                               double scale) const {
    v.draw(context, subviewRect(v, rect, scale), scale);
}

std::optional<std::vector<PixelBox>> PlatformView::changedPixels(const BitmapContext& context,
                                                                 const Rect& rect, double scale,
                                                                 std::uint64_t canvas) const {
    // Only a plain view is known to draw nothing of its own.
    if (typeid(*this) != typeid(PlatformView)) return std::nullopt;
    std::vector<Placement> placed;
    for (const auto& v : subviews_) placed.push_back(Placement{v.get(), subviewRect(*v, rect, scale)});
    return changesOfPlaced(std::move(placed), context, scale, canvas);
}

std::optional<std::vector<PixelBox>> PlatformView::changesOfPlaced(std::vector<Placement> placed,
                                                                   const BitmapContext& context, double scale,
                                                                   std::uint64_t canvas) const {
    // An answer counts as known only for the same canvas, scale and exact placements as last time.
    // Otherwise pixels left by a moved or removed subview would go unreported.
    bool known = placed_.canvas == canvas && placed_.scale == scale && placed_.views == placed;
    std::vector<PixelBox> all;
    for (const Placement& p : placed) {
        // Every view is asked even after one has failed, so each records this draw.
        const auto changes = p.view->changedPixels(context, p.rect, scale, canvas);
        if (!changes)
            known = false;
        else
            all.insert(all.end(), changes->begin(), changes->end());
    }
    // Stored whatever the outcome, so the next call compares against this draw.
    placed_ = Placed{canvas, scale, std::move(placed)};
    if (!known) return std::nullopt;
    return all;
}

void PlatformView::setNeedsDisplay() {
    // Every ancestor's count is raised too, so a hosting view sees a change anywhere beneath it.
    for (PlatformView* v = this; v; v = v->superview_) ++v->reportedChanges_;
    if (const auto w = window()) w->contentNeedsDisplay();
}

void PlatformView::releaseDrawing() {
    for (const auto& v : subviews_) v->releaseDrawing();
}

bool PlatformView::changedSinceDrawn() const {
    return std::any_of(subviews_.begin(), subviews_.end(),
                       [](const auto& v) { return v->changedSinceDrawn(); });
}

void PlatformView::scrollWheel(double deltaY) {
    if (superview_) superview_->scrollWheel(deltaY);
}

std::shared_ptr<PlatformView> PlatformView::hitTest(Point point) {
    if (!frame.contains(point)) return nullptr;
    // `point` is in the superview's points; subviews expect it relative to this frame's origin.
    const Point local{point.x - frame.minX(), point.y - frame.minY()};
    // Walked in reverse, so a later (front) subview wins over earlier ones.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (auto hit = (*it)->hitTest(local)) return hit;
    if (letsPointerThrough()) return nullptr;
    return shared_from_this();
}

Point PlatformView::convertFromRoot(Point point) const {
    // Subtracts the frame origins of this view and of every ancestor, the root's included.
    for (const PlatformView* v = this; v; v = v->superview_)
        point = Point{point.x - v->frame.minX(), point.y - v->frame.minY()};
    return point;
}

const PlatformView& PlatformView::root() const {
    const PlatformView* v = this;
    while (v->superview_) v = v->superview_;
    return *v;
}

// Only the root's window_ is read, so a view whose tree has no window returns null.
std::shared_ptr<Window> PlatformView::window() const { return root().window_.lock(); }

}  // namespace platform::ui
