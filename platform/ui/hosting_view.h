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

// The platform view that shows a declarative view. A render walks the view tree with the
// environment each view sees and asks every composed view for its body anew. A view keeps
// its identity across renders by its place in the tree (the path of child positions and
// view kinds from the root): a representable view gets its platform view made at the
// first render of its place (added as a subview) and updated at every render; the
// platform views of places that are gone are removed. After the walk the tree is laid out
// in the hosting view's bounds and the appear and change actions of the render run, in
// tree order.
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
    // The texts of the tree, each in the colour and size of its text style, over the
    // platform views (a button's label over its background).
    void drawOverSubviews(BitmapContext& context, const Rect& rect, double scale) const override;
    // The size the last render's tree asks for: fixed frames, padding around sized content,
    // stacked children and text lines; zero when nothing in it has a size.
    Size fittingSize() const;
    // The platform view made for a view of the last render; null when none was.
    PlatformViewRef platformViewFor(const View& view) const;
    // Renders so far.
    std::uint64_t renderCount() const { return renders_; }

private:
    struct Node {
        ViewRef view;
        std::string path;
        std::vector<Node> children;
        // For a text: the colour and the size its environment gives it.
        Color textColor{};
        double textSize = 0;
    };
    // A text placed by the last layout, painted under the platform views.
    struct PlacedText {
        std::string text;
        Rect rect;
        Color color;
        double size;
    };
    class Observer;

    Node resolve(const ViewRef& view, const std::string& path, const EnvironmentValues& environment,
                 std::vector<std::function<void()>>& actions);
    void layoutNode(const Node& node, const Rect& rect);
    // Lays a stack's children out top to bottom (vertical) or leading to trailing.
    void layoutStack(const Node& node, const Rect& rect, bool vertical);
    // The size a part of the tree asks for; none when nothing in it has a size.
    static std::optional<Size> measure(const Node& node);
    const Node* find(const Node& node, const View& view) const;

    ViewRef rootView_;
    std::shared_ptr<Observer> observer_;
    bool renderQueued_ = false;
    std::uint64_t renders_ = 0;
    Node tree_;
    std::map<std::string, PlatformViewRef> made_;
    std::set<std::string> appeared_;
    std::map<std::string, std::any> watched_;
    std::vector<PlacedText> texts_;
    // Places seen during the render in progress.
    std::set<std::string> seen_;
    std::set<std::string> seenAppear_;
    std::map<std::string, std::any> seenWatched_;
};

}  // namespace platform::ui
