#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/color.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The size a view is offered by its container, per axis: a length, or none for "as large
// as it likes".
struct SizeOffer {
    std::optional<double> width, height;
};

// The platform view that shows a declarative view. A render walks the view tree with the
// environment each view sees and asks every composed view for its body anew. A view keeps
// its identity across renders by its place in the tree (the path of child positions and
// view kinds from the root): a representable view gets its platform view made at the
// first render of its place (added as a subview) and updated at every render; the
// platform views of places that are gone are removed. After the walk the tree is laid out
// in the hosting view's bounds and the appear and change actions of the render run, in
// tree order.
//
// Layout: a view is offered a size (per axis, a length or none for "as you like") and
// answers with the size it takes. Texts wrap to the width they are offered; stacks give
// their children their fitting lengths and share what is left among those that grow
// (spacers, colours, frames with a largest size, sliders and text fields), the least
// flexible first, and place each child in the cross axis by the stack's alignment, with a
// default spacing between children; frames and paddings offer their content what they
// give. The root takes its fitting size, centred in the bounds; a root taller than the
// bounds is placed at their top and its content scrolls.
//
// Drawing: the tree is painted in tree order onto one canvas (cairo), clip shapes clipping
// what is inside them; platform views that draw themselves (a scene view) are drawn at
// their turn. What the canvas shows changes only with a layout (a render, a scroll, a
// resize) or a change one of its views reports (setNeedsDisplay: a caret that moved), so a
// still tree tells that nothing changed and is not drawn again.
//
// A write to a state cell that a shown composed view names queues one render on the main
// loop (renders at once when no loop is installed); writes before it runs share it.
class HostingView final : public PlatformView {
public:
    // Renders the root view once.
    explicit HostingView(ViewRef rootView);
    ~HostingView() override;

    const ViewRef& rootView() const { return rootView_; }
    void setRootView(ViewRef rootView);
    void render();
    void layout() override;
    // The size the last render's tree takes when nothing limits it; zero when nothing in it
    // has a size of its own (a text, a symbol, a control, a fixed frame).
    Size fittingSize() const;
    // The platform view made for a view of the last render; null when none was.
    PlatformViewRef platformViewFor(const View& view) const;
    // Renders so far.
    std::uint64_t renderCount() const { return renders_; }

    // How far the content is scrolled down (points) and how far it can be.
    double scrollOffset() const { return scroll_; }
    double maximumScrollOffset() const;
    void scrollWheel(double deltaY) override;

    // Known when the tree places the platform views that draw themselves as in the last draw
    // into `canvas`: their changes, and the whole view when it paints on the canvas and was
    // laid out or told of a change since.
    std::optional<std::vector<PixelBox>> changedPixels(const BitmapContext& context, const Rect& rect,
                                                       double scale, std::uint64_t canvas) const override;

protected:
    void drawContent(BitmapContext& context, const Rect& rect, double scale) const override;
    bool drawsSubviews() const override { return true; }

private:
    struct Node;
    struct StackPlan;
    class Canvas;
    class Observer;

    Node resolve(const ViewRef& view, const std::string& path, const EnvironmentValues& environment,
                 std::vector<std::function<void()>>& actions);
    Size sizeOf(const Node& node, SizeOffer proposal) const;
    Size measure(const Node& node, SizeOffer proposal) const;
    StackPlan planStack(const Node& node, SizeOffer proposal, bool vertical) const;
    void place(Node& node, const Rect& rect);
    void paint(const Node& node, Canvas& canvas) const;
    // What paint() would do: the platform views it draws and where, and whether it paints
    // anything on the canvas.
    void placements(const Node& node, const Rect& pixels, double scale, std::vector<Placement>& placed,
                    bool& paintsCanvas) const;
    const Node* find(const Node& node, const View& view) const;

    ViewRef rootView_;
    std::shared_ptr<Observer> observer_;
    bool renderQueued_ = false;
    std::uint64_t renders_ = 0;
    std::unique_ptr<Node> tree_;
    std::map<std::string, PlatformViewRef> made_;
    std::set<std::string> appeared_;
    std::map<std::string, std::any> watched_;
    double contentHeight_ = 0;
    double scroll_ = 0;
    // The last draw that asked changedPixels: its canvas, place, scale, and the changes
    // reported by then.
    struct Drawn {
        std::uint64_t canvas = 0;
        Rect rect{};
        double scale = 0;
        std::uint64_t changes = 0;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    mutable Drawn drawn_;
    // Places seen during the render in progress.
    std::set<std::string> seen_;
    std::set<std::string> seenAppear_;
    std::map<std::string, std::any> seenWatched_;
};

}  // namespace platform::ui
