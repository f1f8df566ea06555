#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop/panel.h"
#include "platform/desktop/status_bar.h"
#include "platform/desktop/window.h"
#include "platform/ui/view.h"
#include "src/app/content_view.h"

namespace vantorel {

class ScreenRecorder;

// The status-bar controller: owner of the screen recorder, stylist of the overlay window,
// and keeper of the status-bar item and its settings popup. Made once by the root view.
class StoreView : public std::enable_shared_from_this<StoreView> {
public:
    static constexpr const char* kBarIcon = "bar_icon";
    static constexpr const char* kBurritoLine = "Ordering a burrito!";
    // The name the platform's action dispatch knows the item's action by.
    static constexpr const char* kOrderABurritoSelector = "orderABurritoWithSender:";

    // A controller with its own new screen recorder.
    static std::shared_ptr<StoreView> make();

    // May be absent.
    std::shared_ptr<ScreenRecorder> screenRecorder;
    // The root view's copy; absent until the root view hands it over.
    std::optional<ContentView> view;
    // Made anew at every hand-over of the window; may be absent.
    platform::StatusItemRef statusBarItem;
    // The settings popup last opened; may be absent.
    platform::PanelRef barPanel;
    // Makes the popup's content at the moment a click opens it; none (no popup opens)
    // while the settings view cannot be made.
    std::function<platform::ui::ViewRef()> popupContent;
    // Restyles so far (the edge engine asks for them at fixed moments).
    std::uint64_t configureWindowRuns = 0;

    // The program's one window; every assignment runs windowDidChange.
    const platform::WindowRef& window() const { return window_; }
    void setWindow(platform::WindowRef window);
    // The process ends: lets go of the window and the status-bar item without restyling.
    void releaseWindow();

    // Makes the window the overlay window, puts the program into the menu bar as an
    // accessory and makes a new status-bar item.
    void windowDidChange();
    // Restyles the overlay window and moves it to the current display's origin.
    void configureWindow();
    // The status-bar item's action: closes the open popup, or opens a fresh one at the
    // item's button (under the pointer while the bar cannot tell where the button is).
    void orderABurrito();

private:
    platform::WindowRef window_;
};

// The settings popup's content as it is now; null while it cannot be made.
platform::ui::ViewRef makeSettingsContent();

}  // namespace vantorel
