/*
 * Builds the tree of nodes that the hosting view lays out, and keeps platform views and actions
 * tied to places across renders. render() walks the root through resolve(), which gives each node
 * a path from its position and view kind, the environment it inherits, and any platform view made
 * for that path. Paths not met during the walk lose their platform views afterwards. Appear and
 * change actions are gathered during the walk and run only after layout(). The Observer registered
 * on composed views' state cells turns a change into one render queued on the main loop.
 */
#include "platform/ui/hosting_view.h"

#include <typeinfo>
#include <utility>

#include "platform/runloop/run_loop.h"
#include "platform/ui/actions.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/hosting_node.h"
#include "platform/ui/text_styles.h"

namespace platform::ui {

class HostingView::Observer final : public RenderObserver, public std::enable_shared_from_this<Observer> {
public:
    explicit Observer(HostingView* host) : host(host) {}
    // renderQueued_ makes every write before the queued render runs share that render, and
    // render() clears it. With no main loop installed, the render happens at once.
    void setNeedsRender() override {
        if (!host || host->renderQueued_) return;
        RunLoop* loop = RunLoop::mainIfInstalled();
        if (!loop) {
            host->render();
            return;
        }
        host->renderQueued_ = true;
        // The block holds the observer weakly and checks host, so a render queued before the
        // hosting view went does nothing.
        loop->async([weak = weak_from_this()] {
            const auto observer = weak.lock();
            if (observer && observer->host) observer->host->render();
        });
    }
    HostingView* host;  // cleared when the hosting view goes
};

HostingView::HostingView(ViewRef rootView)
    : rootView_(std::move(rootView)), observer_(std::make_shared<Observer>(this)) {
    render();
}

// Cleared so that state cells still holding the observer stop calling into this view.
HostingView::~HostingView() { observer_->host = nullptr; }

void HostingView::setRootView(ViewRef rootView) {
    // Dropping every platform view and the appear and change records makes all places of the new
    // root new. Their platform views are made again and their appear actions run.
    for (auto& [path, made] : made_) made->removeFromSuperview();
    made_.clear();
    appeared_.clear();
    watched_.clear();
    rootView_ = std::move(rootView);
    render();
}

void HostingView::render() {
    // Cleared first, so a state write during this render queues a fresh one.
    renderQueued_ = false;
    ++renders_;
    seen_.clear();
    seenAppear_.clear();
    seenWatched_.clear();
    std::vector<std::function<void()>> actions;
    // The root's path starts at "0".
    tree_ =
        rootView_ ? std::make_unique<Node>(resolve(rootView_, "0", EnvironmentValues{}, actions)) : nullptr;
    // Platform views whose paths this render did not meet are removed from the hosting view and
    // forgotten.
    for (auto it = made_.begin(); it != made_.end();) {
        if (seen_.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) it->second->removeFromSuperview();
        it = made_.erase(it);
    }
    // Only places met in this render count as appeared, so a place that leaves and comes back runs
    // its appear action again.
    appeared_ = std::move(seenAppear_);
    watched_ = std::move(seenWatched_);
    layout();
    // Actions run after layout, in tree order. One that writes state may start another render.
    for (const auto& action : actions) action();
}

HostingView::Node HostingView::resolve(const ViewRef& view, const std::string& path,
                                       const EnvironmentValues& inherited,
                                       std::vector<std::function<void()>>& actions) {
    Node node;
    node.view = view;
    // The view's type name is part of the path, so another view kind at the same position is a new
    // place.
    node.path = path + ":" + typeid(*view).name();
    node.textStyle = textStyleFor(inherited.get<FontKey>());
    node.color = inherited.get<ForegroundColorKey>().value_or(Color::black());
    node.multiline = inherited.get<MultilineTextAlignmentKey>();
    node.buttonStyle = inherited.get<ButtonStyleKey>();
    seen_.insert(node.path);
    if (const auto* representable = dynamic_cast<const ViewRepresentable*>(view.get())) {
        const RepresentableContext context{inherited};
        // On first sight of a path this makes an empty entry, so the platform view is made once
        // per place and updated at every render.
        auto& made = made_[node.path];
        if (!made) {
            made = representable->makeView(context);
            if (made) addSubview(made);
        }
        if (made) representable->updateView(*made, context);
        node.platformView = made.get();
    }
    if (const auto* composed = dynamic_cast<const ComposedView*>(view.get()))
        for (const auto& cell : composed->stateCells())
            if (cell) cell->addObserver(observer_);
    if (const auto* appear = dynamic_cast<const OnAppear*>(view.get())) {
        seenAppear_.insert(node.path);
        if (!appeared_.count(node.path) && appear->action) actions.push_back(appear->action);
    }
    if (const auto* watcher = dynamic_cast<const ChangeWatcher*>(view.get())) {
        const auto earlier = watched_.find(node.path);
        // A change action runs only when the place had a value in the last render and the new
        // value differs. The lambda keeps the view alive because watcher points into it.
        if (earlier != watched_.end() && !watcher->sameAs(earlier->second))
            actions.push_back([keep = view, watcher] { watcher->perform(); });
        seenWatched_[node.path] = watcher->value();
    }
    EnvironmentValues environment = inherited;
    view->adjustEnvironment(environment);
    const auto children = view->children();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i])
            node.children.push_back(
                resolve(children[i], node.path + "/" + std::to_string(i), environment, actions));
    return node;
}

// Searches depth first, matching by identity of the view object.
const HostingView::Node* HostingView::find(const Node& node, const View& view) const {
    if (node.view.get() == &view) return &node;
    for (const auto& child : node.children)
        if (const Node* found = find(child, view)) return found;
    return nullptr;
}

PlatformViewRef HostingView::platformViewFor(const View& view) const {
    const Node* node = tree_ ? find(*tree_, view) : nullptr;
    if (!node) return nullptr;
    const auto it = made_.find(node->path);
    return it == made_.end() ? nullptr : it->second;
}

}  // namespace platform::ui
