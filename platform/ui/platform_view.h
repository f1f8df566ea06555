#pragma once

#include <memory>
#include <vector>

#include "platform/base/geometry.h"

namespace platform {
class Window;
}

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

    Rect frame{};
    unsigned autoresizingMask = 0;

private:
    friend class platform::Window;

    PlatformView* superview_ = nullptr;
    std::weak_ptr<Window> window_;  // set while this view is a window's content view
    std::vector<std::shared_ptr<PlatformView>> subviews_;
};

using PlatformViewRef = std::shared_ptr<PlatformView>;

}  // namespace platform::ui
