#include "src/windowkit/window_accessor.h"

#include "platform/runloop/run_loop.h"

namespace vantorel {

platform::ui::PlatformViewRef WindowAccessor::makeView(const platform::ui::RepresentableContext&) const {
    auto view = std::make_shared<platform::ui::PlatformView>();
    // The view is held weakly: a view dropped before the block runs is in no window.
    platform::RunLoop::main().async(
        [weak = std::weak_ptr<platform::ui::PlatformView>(view), set = window.set] {
            const auto v = weak.lock();
            if (set) set(v ? v->window() : nullptr);
        });
    return view;
}

}  // namespace vantorel
