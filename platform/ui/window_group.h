#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/window.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/view.h"

namespace platform::ui {

// An application's scene: one window showing the view that `content` makes.
struct WindowGroup {
    std::function<ViewRef()> content;
};

// The window a window group opened, with the hosting view that shows its content.
struct OpenedWindow {
    WindowRef window;
    std::shared_ptr<HostingView> hosting;
};

// Opens the window of a window group on the installed platform, as an application does
// when it starts: asks the group for its content, makes a titled, closable, miniaturisable
// and resizable window of kDefaultContentSize titled with the bundle's name, hosts the
// content in it, centres it, and orders it front as the key window.
OpenedWindow openWindowGroup(const WindowGroup& group);

inline constexpr Size kDefaultContentSize{480, 300};

}  // namespace platform::ui
