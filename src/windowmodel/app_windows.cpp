/*
 * Manages one application's chosen-window records. getWindow looks a record up by the entry's
 * window number and creates it on request. getOrderedWindows sorts the records by avgTime and
 * caches the result, which clearUnusedWindows prunes from, so a getOrderedWindows call must come
 * first. Every removal clears the dropped record's back-link to the application. activate either
 * activates the running application directly or, while the strip is out, routes the focus through
 * the display and a Space switch.
 */
#include "src/windowmodel/app_windows.h"

#include <utility>

#include "platform/base/clock.h"
#include "platform/base/output.h"
#include "platform/platform.h"
#include "src/config/static.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/window_entry.h"

namespace vantorel {

Display::AppWindows::AppWindows(platform::RunningApplicationRef app, const std::shared_ptr<Display>& owner)
    : runningApp(std::move(app)),
      display(owner),
      avgTime(platform::current().clock->secondsSince1970()),
      id(runningApp->processIdentifier()) {}

std::shared_ptr<Display::AppWindows> Display::AppWindows::make(platform::RunningApplicationRef runningApp,
                                                               const std::shared_ptr<Display>& display) {
    // The constructor is private, so make_shared cannot reach it; make guarantees shared ownership
    // before getWindow calls shared_from_this.
    return std::shared_ptr<AppWindows>(new AppWindows(std::move(runningApp), display));
}

std::shared_ptr<Display::AppWindows::Window> Display::AppWindows::getWindow(
    const platform::Dictionary& winDict, bool create) {
    const auto number = wholeNumber(winDict, window_keys::kNumber);
    if (!number) return nullptr;
    if (const auto it = windows.find(*number); it != windows.end()) {
        // A known window is refreshed from the entry even when create is false.
        it->second->updateDict(winDict);
        return it->second;
    }
    if (!create) return nullptr;
    auto window = Window::make(shared_from_this(), *number, winDict);
    windows[*number] = window;
    return window;
}

Ordering<Display::AppWindows::Window> Display::AppWindows::getOrderedWindows() {
    lastOrderedDict = orderByKey(
        windows, [](const Window& w) { return w.avgTime; }, false);
    return *lastOrderedDict;
}

void Display::AppWindows::clearUnusedWindows() {
    if (!lastOrderedDict) {
        // With no cached ordering, the call only logs and drops nothing.
        platform::printLine("it shouldn't arrive here");
        return;
    }
    const auto& ordering = *lastOrderedDict;
    for (std::size_t i = 0; i < ordering.size(); ++i) {
        // The bound is recomputed from the shrinking map after every drop; a limit at or above the
        // window count gives a negative bound, so nothing is dropped.
        const auto kept = static_cast<std::int64_t>(windows.size()) - Static::MaximumWindowsSavedPerApp;
        if (static_cast<std::int64_t>(i) >= kept) continue;
        // The ordering runs from the smallest avgTime, so the least recently credited windows are
        // dropped first.
        const auto& window = ordering[i].second;
        // The back-link is cleared before the erase, so a holder of the record such as the
        // display's lastAppWin fails to lock app and stops crediting it.
        window->app.reset();
        windows.erase(window->id);
    }
}

void Display::AppWindows::destroyWindows() {
    for (auto& [number, window] : windows) window->app.reset();
    windows.clear();
}

void Display::AppWindows::activate(const std::shared_ptr<Window>& win, bool force) {
    const auto owner = display.lock();
    // If the display is gone, nothing is activated.
    if (!owner) return;
    if (owner->aboveBy == 0) {
        // force activates all of the application's windows; otherwise the call activates while
        // ignoring other applications.
        runningApp->activate(force ? platform::ActivateAllWindows : platform::ActivateIgnoringOtherApps);
        return;
    }
    // The strip is out: closing the overlay hands the focus to this application.
    owner->curFrontApp = runningApp;
    owner->aboveBy = 0;
    owner->activateNewApp = true;
    owner->switchToSpace(win);
}

}  // namespace vantorel
