// Switching to the desktop Space of a window that was clicked in the strip: the program
// brings its own placeholder window of that Space forward, which makes the system show the
// Space, and then brings the window's application to the front.

#include <string>

#include "platform/base/output.h"
#include "platform/desktop/application.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/windowkit/quillon_placeholder.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"

namespace vantorel {

void Display::switchToSpace(const std::shared_ptr<AppWindowsWindow>& win) {
    if (!win) return;
    const auto space = win->spaceId;
    if (space == -1 || space == currentSpaceId) return;
    // The timer holds the window record and the display until it has fired.
    platform::RunLoop::main().scheduleTimer(
        Static::ChangeSpaceAfter, false,
        [win, self = shared_from_this()](platform::Timer&) { activateSpacePlaceholder(win, self); });
}

void Display::activateSpacePlaceholder(const std::shared_ptr<AppWindowsWindow>& win,
                                       const std::shared_ptr<Display>& display) {
    if (win->spaceId == display->currentSpaceId || display->currentSpaceId == -1) return;
    const auto it = display->spaces.find(win->spaceId);
    if (it == display->spaces.end() || !it->second) return;
    platform::printLine("activating space with id " + std::to_string(win->spaceId));
    platform::current().application->activate(true);
    const auto& placeholder = it->second;
    placeholder->orderFront();
    placeholder->makeKeyWindow();
    placeholder->makeKeyAndOrderFront();
    platform::RunLoop::main().scheduleTimer(Static::ChangeSpaceAfter, false,
                                            [win](platform::Timer&) { activateWindowApp(win); });
}

void Display::activateWindowApp(const std::shared_ptr<AppWindowsWindow>& win) {
    const auto app = win->app.lock();
    if (!app) return;
    const auto display = app->display.lock();
    if (!display) return;
    if (display->aboveBy != 0) {
        // A strip is out again: the closing overlay hands the focus to the application.
        display->curFrontApp = app->runningApp;
        display->aboveBy = 0;
        display->activateNewApp = true;
        return;
    }
    app->runningApp->activate(platform::ActivateAllWindows);
}

}  // namespace vantorel
