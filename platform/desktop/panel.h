#pragma once

#include "platform/desktop/window.h"

namespace platform {

// A panel: an auxiliary window. Unlike a plain window it hides while its application is
// not active and does not become the main window unless a subclass says so.
class Panel : public Window {
public:
    Panel(const Rect& contentRect, std::uint32_t styleMask, BackingStoreType backing, bool defer)
        : Window(contentRect, styleMask, backing, defer) {
        setHidesOnDeactivate(true);
    }

    bool isPanel() const override { return true; }
    bool isFloatingPanel() const { return floating_; }
    // A floating panel floats above normal windows: it sets the floating level, a plain
    // one the normal level.
    void setFloatingPanel(bool floating) {
        floating_ = floating;
        setLevel(floating ? WindowLevel::Floating : WindowLevel::Normal);
    }

private:
    bool floating_ = false;
};

using PanelRef = std::shared_ptr<Panel>;

}  // namespace platform
