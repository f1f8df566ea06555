// The permission loop: keeps Static::ScreenRecordingUnauthorized in step with the Screen
// Recording permission and shows the notice panels.

#include "platform/desktop/application.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "src/app/content_view.h"
#include "src/app/notice_views.h"
#include "src/app/store_view.h"
#include "src/config/static.h"
#include "src/config/timer_tolerance.h"
#include "src/windowkit/quillon_panel.h"

namespace vantorel {

namespace {
// Probes come on every tick while the permission is missing, on every sixth while granted.
constexpr std::int64_t kGrantedProbeEvery = 5;
}  // namespace

void ContentView::startPermissionTimer(TickCounter counter, ContentView view,
                                       std::shared_ptr<ContentView> shared) {
    const platform::TimerRef timer = platform::RunLoop::main().scheduleTimer(
        kPermissionTickInterval, true,
        [counter = std::move(counter), view = std::move(view), shared = std::move(shared)](platform::Timer&) {
            permissionTimerTick(counter, view, shared);
        });
    // The repeating timer may fire late by up to kBesideThePointerTick.
    timer->setTolerance(kBesideThePointerTick);
}

void ContentView::permissionTimerTick(const TickCounter& counter, const ContentView& view,
                                      const std::shared_ptr<ContentView>& shared) {
    // With threshold 0 every tick probes while the permission is missing; while granted, the
    // counter climbs from 0 to 5 over five early returns and the sixth tick probes, then resets it
    // to 0.
    const std::int64_t threshold = Static::ScreenRecordingUnauthorized ? 0 : kGrantedProbeEvery;
    if (*counter < threshold) {
        ++*counter;
        return;
    }
    // The authorization refresh is spawned as a task on a copy of the view; the panel check runs
    // once, kPanelCheckDelay later, and reads Static::ScreenRecordingUnauthorized as it stands
    // then.
    platform::RunLoop::main().async([copy = view] { platform::spawn(refreshRecordingAuthorization(copy)); });
    platform::RunLoop::main().scheduleTimer(kPanelCheckDelay, false, [shared](platform::Timer&) {
        platform::RunLoop::main().async([shared] { presentPermissionPanelOrThankYou(shared); });
    });
    *counter = 0;
}

void ContentView::presentPermissionPanelOrThankYou(const std::shared_ptr<ContentView>& shared) {
    // With the permission granted, the welcome banner is offered instead, and it opens at most
    // once.
    if (!Static::ScreenRecordingUnauthorized) {
        Static::CheckForThankYou();
        return;
    }
    // While a permission panel is held, no new one opens; otherwise the status-bar window, if
    // there is one, is closed before the notice is shown.
    if (shared->activatePanel) return;
    if (const auto& store = shared->store(); store && store->window()) store->window()->close();
    auto panel = QuillonPanel<NoRecordingPermissionView>::make(std::make_shared<NoRecordingPermissionView>());
    shared->activatePanel = panel;
    platform::current().application->activate(true);
    panel->orderFront();
    panel->makeKeyWindow();
}

}  // namespace vantorel
