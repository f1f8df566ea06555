#pragma once

#include <memory>

#include "platform/desktop/window.h"
#include "platform/ui/binding.h"
#include "platform/ui/view.h"

namespace vantorel {

// An invisible view that hands the window it ends up in to its owner: each platform view
// made for it queues one block on the main queue that sets the bound window to that view's
// window (absent when the view is in no window by then).
class WindowAccessor final : public platform::ui::ViewRepresentable {
public:
    explicit WindowAccessor(platform::ui::Binding<platform::WindowRef> window) : window(std::move(window)) {}

    platform::ui::PlatformViewRef makeView(const platform::ui::RepresentableContext& context) const override;
    void updateView(platform::ui::PlatformView&, const platform::ui::RepresentableContext&) const override {}

    const platform::ui::Binding<platform::WindowRef> window;
};

}  // namespace vantorel
