/*
 * Opens a group's window: it makes the window, titles it from the bundle, puts a hosting view of
 * the group's content in it, then centres it and brings it to the front.
 */
#include "platform/ui/window_group.h"

#include "platform/desktop/bundle.h"
#include "platform/desktop/window_system.h"
#include "platform/platform.h"

namespace platform::ui {

OpenedWindow openWindowGroup(const WindowGroup& group) {
    // An empty content function leaves the hosting view with null content.
    ViewRef content = group.content ? group.content() : nullptr;
    OpenedWindow opened;
    opened.window = current().windows->makeWindow(
        Rect{Point{0, 0}, kDefaultContentSize},
        WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Miniaturizable | WindowStyle::Resizable);
    // Without a bundle, or without a text CFBundleName, the window keeps its default title.
    if (const Bundle* bundle = current().bundle) {
        const auto& info = bundle->infoDictionary();
        if (const auto it = info.find("CFBundleName"); it != info.end())
            if (const auto* name = it->second.text()) opened.window->setTitle(*name);
    }
    opened.hosting = std::make_shared<HostingView>(std::move(content));
    opened.window->setContentView(opened.hosting);
    opened.window->center();
    opened.window->makeKeyAndOrderFront();
    return opened;
}

}  // namespace platform::ui
