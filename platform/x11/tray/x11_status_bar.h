#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>

#include "platform/desktop/status_bar.h"
#include "platform/x11/tray/x11_tray.h"
#include "platform/x11/tray/x11_tray_icon.h"

namespace platform::x11 {

class X11Connection;
class X11ScreenList;

// The status bar as icons in the screen's system tray: every item gets an icon window that
// the tray embeds, in the order the items were made, and loses it when its owner lets it go.
// A tray that ends takes the icons with it; the next one to start gets them all again. An
// icon the tray hands back to the root (a tray that starts over without giving up its
// selection) goes, and its item is offered again, in a new icon, to whichever tray owns the
// selection then. Without a tray the
// bar says so once on standard error and waits for one.
//
// With the screens' layout the bar tells where an item's button and its panel stand, in
// global points.
class X11StatusBar final : public StatusBar {
public:
    static constexpr const char* kNoTrayLine =
        "vantorel: no system tray on this screen; the status item waits for one to start";

    explicit X11StatusBar(X11Connection& connection, const X11ScreenList* screens = nullptr);
    ~X11StatusBar() override;

    bool hasTray() const { return tray_.manager().has_value(); }
    // The icon of an item, null while it is in no tray.
    const X11TrayIcon* iconOf(const StatusItem& item) const;

    std::optional<Rect> buttonFrame(const StatusItem& item) const override;
    std::optional<Rect> barFrame(const StatusItem& item) const override;

protected:
    void didAddItem(const StatusItemRef& item) override;
    void willRemoveItem(StatusItem& item) override;

private:
    void trayChanged();
    void dock(const StatusItemRef& item);
    // Offers a handed-back item to the tray that owns the selection now, in a new icon.
    void dockAgain(const StatusItem* item);
    std::optional<Rect> inPoints(const std::optional<PixelRect>& pixels) const;
    void handleEvent(const xcb_generic_event_t& event);

    X11Connection& connection_;
    const X11ScreenList* screens_;
    X11Tray tray_;
    std::map<const StatusItem*, std::unique_ptr<X11TrayIcon>> icons_;
    std::uint64_t handler_ = 0;
    bool toldNoTray_ = false;
};

}  // namespace platform::x11
