// The overlay window's life cycle on a display: shown over the display while a strip is out,
// hidden when it has closed, with the capture rate following it.

#include "src/engine/overlay_window.h"

#include <string>

#include "platform/base/output.h"
#include "platform/desktop/application.h"
#include "platform/desktop/window.h"
#include "platform/desktop/window_types.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/task.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/scene/capture_preview.h"

namespace vantorel {

namespace {

constexpr double kLowRateAfterHide = 1.0;

// The recorder behind the manager's root-view copy; null when either is missing.
std::shared_ptr<ScreenRecorder> recorderOf(const DisplaysManager& manager) {
    if (!manager.contentView || !manager.contentView->store()) return nullptr;
    return manager.contentView->store()->screenRecorder;
}

// Queues the restyle of the overlay window through the status-bar controller.
void queueConfigureWindow(const std::weak_ptr<DisplaysManager>& manager) {
    platform::RunLoop::main().async([manager] {
        const auto owner = manager.lock();
        if (owner && owner->contentView && owner->contentView->store())
            owner->contentView->store()->configureWindow();
    });
}

platform::Task<> recordAt(std::shared_ptr<ScreenRecorder> recorder, bool lowRate,
                          std::optional<CaptureDisplay> display) {
    co_await recorder->startRecording(lowRate, std::move(display));
}

}  // namespace

void placeOverlayWindow(platform::Window& window, platform::Point origin) {
    window.setFrame(platform::Rect{origin, platform::Size{1, 1}}, false);
}

void Display::showOverlayWindow() {
    const auto owner = manager.lock();
    scale = screen->convertRectToBacking(platform::Rect{1, 0, 1, 1}).minX();
    const auto& window = owner ? owner->window : nullptr;
    if (window) window->setContentSize(frame.size);
    if (owner && owner->capturePreview) owner->capturePreview->captureView->loadApps(shared_from_this());
    if (window) window->setFrame(platform::Rect{screen->frame().origin, frame.size}, true);
    queueConfigureWindow(manager);
    platform::current().application->activate(true);
    if (window) window->makeKeyAndOrderFront();
    windowHidden = false;
    queueConfigureWindow(manager);
    if (window) {
        window->setLevel(platform::WindowLevel::MainMenu + 1);
        window->setOpaque(true);
    }
    platform::RunLoop::main().async([self = shared_from_this()] { self->beginOverlayRecording(); });
    platform::printLine("show on window no " + std::to_string(displayID(*screen)));
}

void Display::beginOverlayRecording() {
    const auto owner = manager.lock();
    const auto recorder = owner ? recorderOf(*owner) : nullptr;
    if (!recorder) return;
    platform::spawn(recordAt(recorder, false, scDisplay));
    refreshOverlayWindow();
}

void Display::refreshOverlayWindow() {
    platform::RunLoop::main().async([manager = manager] {
        const auto owner = manager.lock();
        if (!owner || !owner->contentView) return;
        owner->contentView->setRefresh(true);
        if (owner->contentView->store()) owner->contentView->store()->configureWindow();
    });
}

void Display::hideOverlayWindow() {
    if (windowHidden) return;
    const auto owner = manager.lock();
    const auto& window = owner ? owner->window : nullptr;
    if (window) window->orderBack();
    platform::current().application->deactivate();
    if (curFrontApp) curFrontApp->activate(platform::ActivateAllWindows);
    curFrontApp = nullptr;
    windowHidden = true;
    if (window) {
        window->setOpaque(true);
        window->close();
    }
    ++hides_;
    platform::RunLoop::main().async([self = shared_from_this()] {
        const auto owner = self->manager.lock();
        if (owner && recorderOf(*owner)) self->checkLowRateLater();
    });
}

void Display::endOverlayRecording() {
    const auto owner = manager.lock();
    // Capture follows the current display: one the pointer has left (or that was unplugged)
    // neither takes the capture back nor touches the cards, which now show another display.
    if (!owner || owner->curDisplay.get() != this) return;
    if (aboveByPixels != 0 || side != -1) {
        // Still in a side's zone without a strip: look again every second until the display
        // is idle. A push that shows the overlay ends the wait; its hide starts its own.
        if (windowHidden) checkLowRateLater();
        return;
    }
    if (const auto recorder = recorderOf(*owner)) platform::spawn(recordAt(recorder, true, scDisplay));
    if (owner->capturePreview) owner->capturePreview->captureView->blackenCards();
}

void Display::checkLowRateLater() {
    // The timer keeps the display alive until it has fired. The check belongs to the latest
    // hide: after a later one, that hide's own check decides, a full second after it.
    platform::RunLoop::main().scheduleTimer(kLowRateAfterHide, false,
                                            [self = shared_from_this(), hide = hides_](platform::Timer&) {
                                                if (self->hides_ == hide) self->endOverlayRecording();
                                            });
}

}  // namespace vantorel
