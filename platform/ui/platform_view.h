#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/imaging/pixel_box.h"

typedef struct _cairo cairo_t;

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

    // Draws what this view shows, then its subviews over it (unless it draws them itself), with
    // this view's bounds on `rect` of `context` (pixels, origin at the top-left, y down); a point is
    // `scale` pixels. A subview's frame is in points from its superview's bottom-left corner, y up.
    void draw(BitmapContext& context, const Rect& rect, double scale) const;
    // Draws `subview` of this view with this view's bounds on `rect`, as draw() does.
    void drawSubview(const PlatformView& subview, BitmapContext& context, const Rect& rect,
                     double scale) const;
    // Where drawSubview puts `subview`'s bounds.
    static Rect subviewRect(const PlatformView& subview, const Rect& rect, double scale);

    // Drawing that keeps what it drew. A caller that keeps its context from one draw to the
    // next (a window's picture on a real screen) asks, right before each draw, which pixels
    // the draw would change since its last draw into that context: `canvas` names the
    // context (the caller takes a new number when the context no longer holds its last
    // drawing); the other arguments are the draw's. It then draws with those pixels as the
    // clip (BitmapContext::setClip), or not at all when there are none. Absent when the view
    // cannot tell: all of it may have changed. A plain view answers for its subviews; other
    // kinds cannot tell unless they override this.
    virtual std::optional<std::vector<PixelBox>> changedPixels(const BitmapContext& context, const Rect& rect,
                                                               double scale, std::uint64_t canvas) const;

    // Drawing on change, for a window system that keeps what it drew and draws a window again
    // only when something in it changed. setNeedsDisplay tells the window this view is in
    // that what the view shows changed (a view whose state the program set); outside a window
    // it is only counted (reportedChanges). changedSinceDrawn is asked instead of being told:
    // true when the view can see by itself, without drawing, that its picture differs from its
    // last draw into the window (a scene view whose scene moved). A plain view answers for its
    // subviews; views that change only when they say so answer likewise.
    void setNeedsDisplay();
    virtual bool changedSinceDrawn() const;
    // The changes reported with setNeedsDisplay by this view and the views inside it so far:
    // a view that paints others itself (a hosting view) sees by it that its picture changed.
    std::uint64_t reportedChanges() const { return reportedChanges_; }

    // The window this view is in left the screen: what the view keeps only to draw it again
    // (a scene's last frame) goes; its next draw is whole. A plain view passes it on to its
    // subviews.
    virtual void releaseDrawing();

    // True for a view whose picture is vector drawing that the hosting view paints in tree
    // order with everything else it hosts (so that clip shapes and the texts over it apply).
    virtual bool paintsWithHost() const { return false; }
    // That drawing, with this view's bounds on `bounds` in the user space of `cr` (points,
    // y down).
    virtual void paint(cairo_t* /*cr*/, const Rect& /*bounds*/) const {}
    // The user turns the scroll wheel over this view by `deltaY` points (positive: the
    // content moves up, showing what lies below); a view that does not scroll passes it on.
    virtual void scrollWheel(double deltaY);
    // Lays out the subviews after this view's frame changed.
    virtual void layout() {}

    // The deepest view at `point` (in this view's superview's points, y up) that takes the
    // pointer: a subview in front (added later) before the ones behind it, this view itself,
    // or none. Views that let the pointer through are passed over (their subviews still count).
    std::shared_ptr<PlatformView> hitTest(Point point);
    // True for a view that only shows something (a colour, a picture, a hover area): a press
    // or the wheel over it goes to what lies behind it.
    virtual bool letsPointerThrough() const { return false; }
    // `point`, given in the points that the root of this view's tree takes in hitTest (the
    // window's content rectangle for a content view), in this view's own bounds: points from
    // its bottom-left corner, y up.
    Point convertFromRoot(Point point) const;
    // The topmost superview (this view when it has none).
    const PlatformView& root() const;
    PlatformView& root() { return const_cast<PlatformView&>(std::as_const(*this).root()); }

    // The left button went down at `location` (in this view's bounds) over this view; the
    // pointer moved to `location` while the button is held after a press that went to this
    // view; the button came up at `location` (anywhere, after a press that went to this
    // view). A press and a release default to the location-free calls below.
    virtual void mouseDownAt(Point /*location*/) { mouseDown(); }
    virtual void mouseDraggedAt(Point /*location*/) {}
    virtual void mouseUpAt(Point /*location*/) { mouseUp(); }
    // The left button went down over this view, and up after a press that went to it.
    virtual void mouseDown() {}
    virtual void mouseUp() {}

    Rect frame{};
    unsigned autoresizingMask = 0;
    // The view's own rectangle: its frame's size from the origin.
    Rect bounds() const { return Rect{Point{}, frame.size}; }

protected:
    // A view drawn at a place, for views that place others.
    struct Placement {
        const PlatformView* view = nullptr;
        Rect rect{};
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    // For changedPixels of views that place others: the placed views' changes together
    // (each is asked, so that each notes this draw); absent when one cannot tell or when this
    // view placed other views, or at other places, in its last draw into `canvas`.
    std::optional<std::vector<PixelBox>> changesOfPlaced(std::vector<Placement> placed,
                                                         const BitmapContext& context, double scale,
                                                         std::uint64_t canvas) const;

    // This view's own picture; most views have none and only hold others.
    virtual void drawContent(BitmapContext& /*context*/, const Rect& /*rect*/, double /*scale*/) const {}
    // True when drawContent() draws the subviews too.
    virtual bool drawsSubviews() const { return false; }

private:
    friend class platform::Window;

    PlatformView* superview_ = nullptr;
    std::uint64_t reportedChanges_ = 0;
    std::weak_ptr<Window> window_;  // set while this view is a window's content view
    std::vector<std::shared_ptr<PlatformView>> subviews_;
    // What the last draw that asked changedPixels placed (see changesOfPlaced).
    struct Placed {
        std::uint64_t canvas = 0;
        double scale = 0;
        std::vector<Placement> views;
    };
    mutable Placed placed_;
};

using PlatformViewRef = std::shared_ptr<PlatformView>;

}  // namespace platform::ui
