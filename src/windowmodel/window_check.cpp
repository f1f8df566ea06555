// The window check: each display's 0.1 s timer body and the check it runs, which keeps the
// display's window model in step with the front application, its working window, the
// current Space and the windows that vanished.
#include <memory>
#include <utility>

#include "platform/base/clock.h"
#include "platform/desktop/application.h"
#include "platform/desktop/window_server.h"
#include "platform/desktop/workspace.h"
#include "platform/platform.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"
#include "src/windowkit/quillon_placeholder.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "src/windowmodel/window_entry.h"

namespace vantorel {

namespace {

// Windows absent from this many checks on their own Space are forgotten.
constexpr std::int64_t kMissingChecksToForget = 6;

double area(const platform::Rect& r) { return r.width() * r.height(); }

}  // namespace

Ordering<Display::AppWindows> Display::getOrderedApps() const {
    return orderByKey(
        apps, [](const AppWindows& app) { return app.avgTime; }, true);
}

void Display::removeWindow(std::int64_t number) {
    for (auto& [pid, app] : apps) {
        const auto it = app->windows.find(number);
        if (it == app->windows.end()) continue;
        it->second->app.reset();
        app->windows.erase(it);
    }
}

std::shared_ptr<Display> DisplaysManager::getOtherDisplayWithWindow(const Display& display,
                                                                    std::int64_t number) const {
    if (number == -1) return nullptr;
    for (const auto& other : displays) {
        if (sameScreen(other->screen, display.screen)) continue;
        for (const auto& [pid, app] : other->apps)
            if (app->windows.count(number)) return other;
    }
    return nullptr;
}

void Display::screenshotTimerTick(std::int64_t& counter, std::int64_t divisor) {
    const auto owner = manager.lock();
    if (!owner || !owner->contentView) return;
    // While the strip is in, only every divisor-th tick checks; while it is out, every tick.
    if (aboveByPixels < 1.0) {
        ++counter;
        if (counter % divisor != 0) return;
    }
    if (disable || !mouseIn || activateNewApp) return;
    const auto mainScreen = platform::current().screens->mainScreen();
    if (!mainScreen || !sameScreen(mainScreen, screen)) return;
    checkForScreenshot(false);
}

void Display::checkForScreenshot(bool forceShot) {
    ++windowChecks;
    if (forceShot) ++forcedWindowChecks;
    const auto owner = manager.lock();
    if (!owner) return;
    auto& services = platform::current();

    // The front application.
    const platform::RunningApplicationRef front = services.workspace->frontmostApplication();
    owner->updateFrontApp(front);
    isFullscreen = false;
    if (!curFrontApp) return;

    for (auto& [pid, record] : apps)
        record->timeSelection =
            platform::sameApplication(record->runningApp, curFrontApp) ? record->timeSelection + 1 : 0;

    const std::int32_t pid = curFrontApp->processIdentifier();
    const std::optional<std::string> frontName = curFrontApp->localizedName();
    auto& slot = apps[pid];
    if (!slot) {
        slot = AppWindows::make(curFrontApp, shared_from_this());
        // Read while the application is in use, so that the strip that shows its card finds
        // the icon loaded instead of loading it as it slides in.
        curFrontApp->icon();
    }
    const std::shared_ptr<AppWindows> app = slot;
    WindowListPass pass;

    // Terminated applications leave; every other window is unseen and unused until the
    // pass says otherwise.
    for (auto it = apps.begin(); it != apps.end();) {
        if (it->second->runningApp->isTerminated()) {
            it->second->destroyWindows();
            it = apps.erase(it);
            continue;
        }
        for (auto& [number, window] : it->second->windows) {
            window->stillExisting = false;
            window->inUsing = false;
        }
        ++it;
    }

    // Without a list from the system the check ends here, every record marked unseen.
    const std::optional<platform::List> list = services.windowServer->onScreenWindowList();
    if (!list) return;
    scanWindowList(*list, frontName, pid, *app, pass);

    const bool bigger = forceShot || area(prevWinnerRect) < area(winnerRect);
    prevWinnerRect = winnerRect;

    // The window chosen last time earns a credit while its application stays in front; a
    // fresh preview of it is then due only after a while, unless it grew.
    const double now = services.clock->secondsSince1970();
    if (lastAppWin) {
        const auto credited = lastAppWin->app.lock();
        if (credited && front && platform::sameApplication(credited->runningApp, front)) {
            lastAppWin->avgSelect += 1;
            lastAppWin->avgTime = now;
            credited->avgSelect += 1;
            credited->avgTime = (now + credited->avgSelect + credited->avgTime) * 0.5;
            const double minimumAge = Static::UpdateWindowScreenshotAfter / batteryDivider;
            if (!bigger && now - lastAppWin->lastShotTime.secondsSince1970 < minimumAge) return;
        }
    }

    // Windows missing from the list age only while their own Space is the current one.
    if (pass.spaceId != -1) {
        for (auto& [appPid, record] : apps) {
            for (auto it = record->windows.begin(); it != record->windows.end();) {
                auto& window = *it->second;
                if (!window.stillExisting && window.spaceId == pass.spaceId &&
                    ++window.missingFor >= kMissingChecksToForget) {
                    it = record->windows.erase(it);
                    continue;
                }
                ++it;
            }
        }
    }

    if (winnerRect.width() >= frame.width() && winnerRect.height() >= frame.height()) isFullscreen = true;

    // No Space recognised and nothing fills the screen: open a placeholder, which a later
    // pass finds in the window list and takes as the Space's id.
    if (!isFullscreen && pass.spaceId == -1) {
        auto placeholder = QuillonPlaceholder::make();
        placeholder->orderFront();
        curPlaceholder = std::move(placeholder);
    }

    if (!pass.winner || pass.covered) return;
    const auto win = app->getWindow(*pass.winner, true);
    if (!win) return;
    lastAppWin = win;
    win->isFullscreen = isFullscreen;
    win->spaceId = pass.spaceId;
    win->inUsing = true;
    if (isFullscreen) {
        // A window that fills the display gets no preview.
        win->lastShotTime = platform::Date{now};
        return;
    }
    if (!forceShot && app->timeSelection <= Static::WindowScreenshotAfterAttempts) return;

    if (isMain) {
        owner->mainBarHeight = services.application->menuBarHeight().value_or(0);
        owner->mainScale = scale;
    }
    const auto boundsValue = pass.winner->find(window_keys::kBounds);
    const platform::Dictionary* bounds =
        boundsValue == pass.winner->end() ? nullptr : boundsValue->second.dictionary();
    if (!bounds) return;
    platform::RunLoop::main().async(
        [self = shared_from_this(), copy = *bounds, win] { scheduleWindowPreview(self, copy, win); });
}

}  // namespace vantorel
