#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/desktop/panel.h"
#include "platform/runloop/task.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/state.h"

namespace vantorel {

class DisplaysManager;
class StoreView;

// The root view of the program's one window, and the builder of the running program's
// objects. A value: its copies share its two state cells (a write through any copy is
// seen by all and re-renders the view on screen) and copy its plain fields. The display
// manager, the status-bar controller and the screen recorder each keep a copy.
class ContentView final : public platform::ui::ComposedView {
public:
    static constexpr const char* kRefreshLine = "frameSize changed";

    // A root view with fresh cells and nothing behind it.
    ContentView() = default;
    // Builds the running program: the display manager, the status-bar controller with its
    // screen recorder, the copies they keep, and the queued attachment of the recorder.
    static ContentView make();

    // Set to true through a copy to force one re-render; the view sets it back itself.
    bool refresh() const { return refresh_.get(); }
    void setRefresh(bool value) const { refresh_.set(value); }
    // The status-bar controller; may be absent.
    const std::shared_ptr<StoreView>& store() const { return store_.get(); }
    void setStore(std::shared_ptr<StoreView> store) const { store_.set(std::move(store)); }

    // The display manager; may be absent.
    std::shared_ptr<DisplaysManager> Displays;
    // The missing-permission panel, once it was shown; may be absent.
    platform::PanelRef activatePanel;

    platform::ui::ViewRef body() const override;
    std::vector<std::shared_ptr<platform::ui::StateCellBase>> stateCells() const override;

    // The change action of the refresh cell.
    void refreshChanged(bool newValue) const;
    void resetRefresh() const { setRefresh(false); }
    // Gives the recorder its copy of the root view, then probes the permission. (Tasks take
    // the view by value: a task outlives the call that started it.)
    static platform::Task<> attachToRecorder(ContentView view);
    // Probes the Screen Recording permission through the recorder and keeps the result in
    // Static::ScreenRecordingUnauthorized; without a recorder nothing changes.
    static platform::Task<> refreshRecordingAuthorization(ContentView view);

    // The permission loop: its tick counter, shared by every tick.
    using TickCounter = std::shared_ptr<std::int64_t>;
    static constexpr double kPermissionTickInterval = 1.5;
    static constexpr double kPanelCheckDelay = 1.0;
    // Starts the repeating tick of the loop; it runs until the process ends.
    static void startPermissionTimer(TickCounter counter, ContentView view,
                                     std::shared_ptr<ContentView> shared);
    // One tick: probes the permission (on every tick while it is missing, on every sixth
    // while it is granted) and checks for a notice panel a second later.
    static void permissionTimerTick(const TickCounter& counter, const ContentView& view,
                                    const std::shared_ptr<ContentView>& shared);
    // Shows the missing-permission panel (at most once per run, closing the overlay
    // window) while the permission is missing, else the welcome panel if it never showed.
    static void presentPermissionPanelOrThankYou(const std::shared_ptr<ContentView>& shared);

    // The process ends: cuts the links by which the program's objects keep each other
    // alive (the copies of this view they hold, the window and the status-bar item), so
    // that everything goes once its last outside holder lets go.
    void dismantle() const;

private:
    platform::ui::State<bool> refresh_{false};
    platform::ui::State<std::shared_ptr<StoreView>> store_{nullptr};
};

}  // namespace vantorel
