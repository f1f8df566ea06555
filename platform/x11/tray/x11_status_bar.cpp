#include "platform/x11/tray/x11_status_bar.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_screen_list.h"

namespace platform::x11 {

X11StatusBar::X11StatusBar(X11Connection& connection, const X11ScreenList* screens)
    : connection_(connection), screens_(screens), tray_(connection, [this] { trayChanged(); }) {
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11StatusBar::~X11StatusBar() {
    stopObservingItems();
    connection_.removeEventHandler(handler_);
}

const X11TrayIcon* X11StatusBar::iconOf(const StatusItem& item) const {
    const auto it = icons_.find(&item);
    return it != icons_.end() ? it->second.get() : nullptr;
}

std::optional<Rect> X11StatusBar::inPoints(const std::optional<PixelRect>& pixels) const {
    if (!pixels || screens_ == nullptr) return std::nullopt;
    return screens_->layout().toPoints(*pixels);
}

std::optional<Rect> X11StatusBar::buttonFrame(const StatusItem& item) const {
    const auto* icon = iconOf(item);
    return icon ? inPoints(icon->rootRect()) : std::nullopt;
}

std::optional<Rect> X11StatusBar::barFrame(const StatusItem& item) const {
    const auto* icon = iconOf(item);
    return icon ? inPoints(icon->panelRect()) : std::nullopt;
}

void X11StatusBar::didAddItem(const StatusItemRef& item) { dock(item); }

void X11StatusBar::willRemoveItem(StatusItem& item) { icons_.erase(&item); }

void X11StatusBar::dock(const StatusItemRef& item) {
    if (!tray_.manager()) {
        if (!std::exchange(toldNoTray_, true)) logError(kNoTrayLine);
        return;
    }
    icons_[item.get()] = std::make_unique<X11TrayIcon>(connection_, tray_, item);
}

void X11StatusBar::trayChanged() {
    // The icons of a tray that ended are no one's; a new tray gets new ones, oldest item first.
    icons_.clear();
    for (const auto& item : items()) dock(item);
}

void X11StatusBar::dockAgain(const StatusItem* item) {
    // A tray that started over may be another one by now: then every icon went to it anew.
    if (tray_.look()) return;
    // A fresh window: a tray that still counts the old one as its own would take no second
    // request for it.
    for (const auto& ref : items())
        if (ref.get() == item) dock(ref);
}

void X11StatusBar::handleEvent(const xcb_generic_event_t& event) {
    for (auto it = icons_.begin(); it != icons_.end(); ++it) {
        const StatusItem* const item = it->first;
        if (!it->second->handle(event)) continue;
        // The icon that took the event may be gone now (its item's action let the item go):
        // find it again before looking at it.
        if (const auto found = icons_.find(item); found != icons_.end() && found->second->takeHandedBack())
            dockAgain(item);
        return;
    }
}

}  // namespace platform::x11
