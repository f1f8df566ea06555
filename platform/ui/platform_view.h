#pragma once

#include <memory>
#include <vector>

#include "platform/base/geometry.h"

namespace platform {
class BitmapContext;
class Window;
}  // namespace platform

namespace platform::ui {

// A view of the platform's own view tree: what a window shows is its content view and that
// view's subviews. A view owns its subviews; the links up (superview, window) never own.
class PlatformView : public std::enable_shared_from_this<PlatformView> {
public:
    // Autoresizing mask bits.
    static constexpr unsigned WidthSizable = 1u << 1;
    static constexpr unsigned HeightSizable = 1u << 4;

    PlatformView() = default;
    PlatformView(const PlatformView&) = delete;
    PlatformView& operator=(const PlatformView&) = delete;
    virtual ~PlatformView();

    void addSubview(std::shared_ptr<PlatformView> view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<PlatformView>>& subviews() const { return subviews_; }
    PlatformView* superview() const { return superview_; }

    // The window this view is in, through its superviews; absent when it is in none.
    std::shared_ptr<Window> window() const;

    // Draws what this view shows, then its subviews over it, then what it lays over them, with this view's
    // bounds on `rect` of `context` (pixels, origin at the top-left, y down); a point is `scale` pixels. A
    // subview's frame is in points from its superview's bottom-left corner, y up.
    void draw(BitmapContext& context, const Rect& rect, double scale) const;
    // Lays out the subviews after this view's frame changed.
    virtual void layout() {}

    // The deepest view at `point` (in this view's superview's points, y up): a subview in
    // front (added later) before the ones behind it, this view itself, or none.
    std::shared_ptr<PlatformView> hitTest(Point point);
    // The left button went down over this view, and up after a press that went to it.
    virtual void mouseDown() {}
    virtual void mouseUp() {}

    Rect frame{};
    unsigned autoresizingMask = 0;

protected:
    // This view's own picture; most views have none and only hold others.
    virtual void drawContent(BitmapContext& /*context*/, const Rect& /*rect*/, double /*scale*/) const {}
    // What this view draws over its subviews (the texts laid over controls' backgrounds).
    virtual void drawOverSubviews(BitmapContext& /*context*/, const Rect& /*rect*/, double /*scale*/) const {}

private:
    friend class platform::Window;

    PlatformView* superview_ = nullptr;
    std::weak_ptr<Window> window_;  // set while this view is a window's content view
    std::vector<std::shared_ptr<PlatformView>> subviews_;
};

using PlatformViewRef = std::shared_ptr<PlatformView>;

}  // namespace platform::ui
