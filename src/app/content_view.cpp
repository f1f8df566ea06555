/*
 * Builds the program's root view, ties the display manager, status-bar controller and screen
 * recorder to it, and renders the recorder's capture preview inside a window accessor. make links
 * copies of the view into those objects and queues the recorder's attachment on the main run loop.
 * It also starts the permission loop after a start delay. body rebuilds the view tree from the two
 * state cells shared by all copies, and dismantle cuts the links make created. The static tasks
 * take the view by value so they stay valid after their caller returns.
 */
#include "src/app/content_view.h"

#include <limits>

#include "platform/base/output.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/actions.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"
#include "src/windowkit/window_accessor.h"

namespace vantorel {

namespace ui = platform::ui;

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace

ContentView ContentView::make() {
    ContentView view;
    view.Displays = DisplaysManager::make();
    view.setStore(StoreView::make());
    // Displays is assigned before these copies are made, so the copies kept by the manager and by
    // the store already point at the manager; the store cell is shared, so it is seen through them
    // too.
    view.Displays->contentView = view;
    view.store()->view = view;
    // The permission loop keeps one copy for its whole life, in which it notes its panel.
    const auto shared = std::make_shared<ContentView>(view);
    // The recorder gets its copy once the queued work before it (the manager's preview
    // fetch) has run.
    platform::RunLoop::main().async([copy = view] { platform::spawn(attachToRecorder(copy)); });
    auto counter = std::make_shared<std::int64_t>(0);
    // The permission loop starts only once Static::WaitBeforeStarting has passed; the timer's
    // closure holds the counter, a copy of the view and the shared copy.
    platform::RunLoop::main().scheduleTimer(
        Static::WaitBeforeStarting, false,
        [counter, copy = view, shared](platform::Timer&) { startPermissionTimer(counter, copy, shared); });
    return view;
}

ui::ViewRef ContentView::body() const {
    // Handlers run after body returns, so they capture a heap copy; its cells are shared, so
    // resetRefresh through it reaches the view on screen.
    const auto self = std::make_shared<const ContentView>(*this);
    ui::ViewRef forcedRender;
    // While refresh is true, an empty text joins the tree; its appearance sets refresh back to
    // false, so a write of true forces a render and then clears itself.
    if (refresh())
        forcedRender = ui::onAppear(std::make_shared<ui::Text>(""), [self] { self->resetRefresh(); });
    ui::ViewRef preview;
    // Without a store or recorder the preview stays null.
    if (store() && store()->screenRecorder)
        preview = ui::frame(std::make_shared<CapturePreview>(store()->screenRecorder->capturePreview()),
                            ui::Frame::Limits{.maxWidth = kInfinity});
    ui::ViewRef stack = ui::vstack(ui::HorizontalAlignment::Center, {preview});
    stack =
        ui::onChange<bool>(std::move(stack), refresh(), [self](const bool& v) { self->refreshChanged(v); });
    stack = ui::frame(std::move(stack), ui::Frame::Limits{.maxWidth = kInfinity});
    const auto store = this->store();
    // The binding reads and writes through the store captured now; with no store it reads null and
    // drops writes.
    ui::Binding<platform::WindowRef> window{[store] { return store ? store->window() : nullptr; },
                                            [store](platform::WindowRef w) {
                                                if (store) store->setWindow(std::move(w));
                                            }};
    stack = ui::background(std::move(stack), std::make_shared<WindowAccessor>(std::move(window)),
                           ui::Alignment::Center);
    // Each appearance of the stack probes the recording permission again.
    stack = ui::onAppear(std::move(stack), [self] { platform::spawn(refreshRecordingAuthorization(*self)); });
    return ui::vstack(ui::HorizontalAlignment::Center, {forcedRender, stack});
}

std::vector<std::shared_ptr<ui::StateCellBase>> ContentView::stateCells() const {
    return {refresh_.cell(), store_.cell()};
}

void ContentView::refreshChanged(bool /*newValue*/) const { platform::printLine(kRefreshLine); }

platform::Task<> ContentView::attachToRecorder(ContentView view) {
    const auto recorder = view.store() ? view.store()->screenRecorder : nullptr;
    if (!recorder) co_return;
    recorder->contentView = view;
    co_await refreshRecordingAuthorization(view);
}

platform::Task<> ContentView::refreshRecordingAuthorization(ContentView view) {
    const auto recorder = view.store() ? view.store()->screenRecorder : nullptr;
    if (!recorder) co_return;
    const bool permitted = co_await recorder->probeRecordingPermission();
    // The flag changes only after the probe completes; until then the previous value stays.
    Static::ScreenRecordingUnauthorized = !permitted;
}

void ContentView::dismantle() const {
    // Each reset drops a copy of this view or a window held by another object, breaking the cycles
    // make built.
    if (const auto& s = store()) {
        if (s->screenRecorder) s->screenRecorder->contentView.reset();
        s->view.reset();
        s->releaseWindow();
    }
    if (Displays) {
        Displays->contentView.reset();
        Displays->window.reset();
    }
}

}  // namespace vantorel
