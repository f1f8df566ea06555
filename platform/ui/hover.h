#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// The platform view that tracks the pointer over its bounds.
class HoverTrackingView final : public PlatformView {
public:
    std::function<void(bool)> action;
    // The pointer comes over the view (true) or leaves it (false).
    void pointerEntered() { send(true); }
    void pointerExited() { send(false); }
    bool isHovered() const { return hovered_; }
    // Nothing of its own to show.
    bool paintsWithHost() const override { return true; }
    // Hovering is all it does: clicks go to what it covers.
    bool letsPointerThrough() const override { return true; }

private:
    void send(bool inside) {
        if (hovered_ == inside) return;
        hovered_ = inside;
        if (action) action(inside);
    }
    bool hovered_ = false;
};

// Runs its action with true when the pointer comes over the content and with false when
// it leaves.
class OnHover final : public ViewRepresentable {
public:
    OnHover(ViewRef content, std::function<void(bool)> action)
        : action(std::move(action)), content_(std::move(content)) {}
    std::vector<ViewRef> children() const override { return {content_}; }
    PlatformViewRef makeView(const RepresentableContext&) const override {
        return std::make_shared<HoverTrackingView>();
    }
    void updateView(PlatformView& view, const RepresentableContext&) const override {
        static_cast<HoverTrackingView&>(view).action = action;
    }
    const ViewRef& content() const { return content_; }
    const std::function<void(bool)> action;

private:
    ViewRef content_;
};

inline ViewRef onHover(ViewRef content, std::function<void(bool)> action) {
    return std::make_shared<OnHover>(std::move(content), std::move(action));
}

}  // namespace platform::ui
