#include "platform/ui/hosting_view.h"

namespace platform::ui {

HostingView::HostingView(ViewRef rootView) : rootView_(std::move(rootView)) { render(); }

void HostingView::setRootView(ViewRef rootView) {
    for (auto& [view, made] : made_) made->removeFromSuperview();
    made_.clear();
    keep_.clear();
    rootView_ = std::move(rootView);
    render();
}

void HostingView::render() {
    if (rootView_) renderView(rootView_, EnvironmentValues{});
}

PlatformViewRef HostingView::platformViewFor(const View& view) const {
    const auto it = made_.find(&view);
    return it == made_.end() ? nullptr : it->second;
}

void HostingView::renderView(const ViewRef& view, EnvironmentValues environment) {
    if (!view) return;
    if (const auto* representable = dynamic_cast<const ViewRepresentable*>(view.get())) {
        const RepresentableContext context{environment};
        auto& made = made_[view.get()];
        if (!made) {
            made = representable->makeView(context);
            keep_[view.get()] = view;
            if (made) addSubview(made);
        }
        if (made) representable->updateView(*made, context);
    }
    view->adjustEnvironment(environment);
    for (const auto& child : view->children()) renderView(child, environment);
}

}  // namespace platform::ui
