#pragma once

#include <map>

#include "platform/ui/view.h"

namespace platform::ui {

// The platform view that shows a declarative view. Rendering walks the view tree with the
// environment each view sees; a representable view gets its platform view made at its
// first render (added as a subview of the hosting view) and updated at every render.
class HostingView final : public PlatformView {
public:
    // Renders the root view once.
    explicit HostingView(ViewRef rootView);

    const ViewRef& rootView() const { return rootView_; }
    void setRootView(ViewRef rootView);
    void render();
    // The platform view made for a representable view of the tree; null when none was.
    PlatformViewRef platformViewFor(const View& view) const;

private:
    void renderView(const ViewRef& view, EnvironmentValues environment);

    ViewRef rootView_;
    std::map<const View*, PlatformViewRef> made_;
    std::map<const View*, ViewRef> keep_;  // the views made_ is keyed by stay alive with it
};

}  // namespace platform::ui
