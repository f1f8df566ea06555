/*
 * Keeps one Display record per connected screen and drives them from the main run loop. make calls
 * init only after the owning shared_ptr exists, because init and the rescan use weak_from_this and
 * shared_from_this. Each timer, task and observer callback locks a weak pointer and does nothing
 * once the manager is gone.
 */
#include "src/engine/displays_manager.h"

#include <algorithm>

#include "platform/base/output.h"
#include "platform/platform.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/config/timer_tolerance.h"
#include "src/engine/display.h"

namespace vantorel {

namespace {
constexpr double kFirstRefreshAfter = 1.0;
}  // namespace

std::shared_ptr<DisplaysManager> DisplaysManager::make() {
    std::shared_ptr<DisplaysManager> manager(new DisplaysManager());
    manager->init();
    return manager;
}

// The timers and the observer hold the manager weakly: the program keeps its manager for
// its whole run, and a manager that is dropped (a restart, a test) takes them with it.
void DisplaysManager::init() {
    // Screens are scanned before any timer starts, so displays is filled before the first pointer
    // tick.
    initCurrentDisplays();

    auto& loop = platform::RunLoop::main();
    const std::weak_ptr<DisplaysManager> weak = weak_from_this();
    rescanTimer_ =
        loop.scheduleTimer(Static::BackgroundUpdateSeconds_NewDisplay, true, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->initCurrentDisplays();
        });
    rescanTimer_->setTolerance(kBesideThePointerTick);
    firstRefreshTimer_ = loop.scheduleTimer(
        kFirstRefreshAfter, false, [weak](platform::Timer&) { platform::spawn(firstRefresh(weak)); });
    wallpaperTimer_ = loop.scheduleTimer(Static::UpdateWallpaperEvery, true, [weak](platform::Timer&) {
        platform::spawn(wallpaperTimerFired(weak));
    });
    // Attachment waits for a later turn of the main loop. If the content view, its store or the
    // recorder is missing then, capturePreview stays unset.
    loop.async([weak] { platform::spawn(attachCapturePreview(weak)); });
    // The period is the reciprocal of MouseHertz: at 45 Hz, about 22 ms.
    timerMouse = loop.scheduleTimer(1.0 / Static::MouseHertz, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->mouseTimerFired();
    });
    spaceObserver_ = platform::current().workspace->observeActiveSpaceChange([weak] {
        if (auto self = weak.lock()) self->spaceChange();
    });
}

DisplaysManager::~DisplaysManager() {
    // Only timers that were created are invalidated; a null TimerRef is skipped.
    for (auto* timer : {&timerMouse, &rescanTimer_, &firstRefreshTimer_, &wallpaperTimer_})
        if (*timer) (*timer)->invalidate();
    for (auto& display : displays) display->stopWindowCheck();
}

// The manager is captured weakly, so a method still queued when the manager is dropped is skipped.
void DisplaysManager::queue(void (DisplaysManager::*method)()) {
    platform::RunLoop::main().async([weak = weak_from_this(), method] {
        if (auto self = weak.lock()) ((*self).*method)();
    });
}

platform::Task<> DisplaysManager::attachCapturePreview(std::weak_ptr<DisplaysManager> weak) {
    const auto self = weak.lock();
    if (!self || !self->contentView) co_return;
    const auto& store = self->contentView->store();
    if (!store || !store->screenRecorder) co_return;
    self->capturePreview = store->screenRecorder->capturePreview();
}

// Example: with records A and B and screens A and C, A is marked found, C is added and B is
// dropped. Because changed is true, A and C reload their screen info.
void DisplaysManager::initCurrentDisplays() {
    screens = platform::current().screens->screens();
    for (auto& display : displays) display->found = false;

    bool changed = false;
    for (const auto& screen : screens) {
        const auto known = std::find_if(displays.begin(), displays.end(),
                                        [&](const auto& d) { return sameScreen(d->screen, screen); });
        if (known != displays.end()) {
            Display& display = **known;
            // A record that sameScreen matches but whose displayID differs takes the new screen
            // reference, and this counts as a change.
            if (displayID(*screen) != displayID(*display.screen)) {
                display.screen = screen;
                changed = true;
            }
            display.found = true;
        } else {
            displays.push_back(Display::make(shared_from_this(), screen));
            changed = true;
        }
    }

    // Vanished records are gathered first and erased afterwards, so no loop erases from the vector
    // it walks.
    std::vector<std::shared_ptr<Display>> vanished;
    for (const auto& display : displays)
        if (!display->found) vanished.push_back(display);
    if (!vanished.empty()) changed = true;

    if (changed)
        for (const auto& display : displays)
            if (display->found) display->loadScreenInfo();

    for (const auto& gone : vanished) {
        if (curDisplay && sameScreen(curDisplay->screen, gone->screen)) {
            // A strip out on the screen that went away closes first: the overlay leaves the
            // screen and the focus goes back, as at the end of any push.
            if (!curDisplay->windowHidden) curDisplay->hideOverlayWindow();
            curDisplay.reset();
        }
        gone->stopWindowCheck();
        displays.erase(std::find(displays.begin(), displays.end(), gone));
    }
}

void DisplaysManager::spaceChange() {
    platform::printLine("space did change");
    // This runs before the push fields are reset below, so it still returns early if pixels were
    // pushed out when the Space changed.
    updateFrontApp();
    startRecordingOnCurrentDisplay();
    if (curDisplay) {
        curDisplay->aboveBy = 0;
        curDisplay->aboveByPixels = 0;
        curDisplay->curPlaceholder.reset();
        curDisplay->currentSpaceId = -1;
    }
}

// The stored app is the given one or the frontmost. It is stored only with a current display, zero
// aboveByPixels and an app that is not this process's own. A null frontmost app is stored as null.
void DisplaysManager::updateFrontApp(platform::RunningApplicationRef app) {
    auto& workspace = *platform::current().workspace;
    if (!app) app = workspace.frontmostApplication();
    if (!curDisplay || curDisplay->aboveByPixels != 0) return;
    if (app && platform::sameApplication(app, workspace.currentApplication())) return;
    curDisplay->curFrontApp = std::move(app);
}

}  // namespace vantorel
