#include "platform/x11/x11_status_bar.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

X11StatusBar::X11StatusBar(X11Connection& connection)
    : connection_(connection), tray_(connection, [this] { trayChanged(); }) {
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

void X11StatusBar::handleEvent(const xcb_generic_event_t& event) {
    // The icon that takes the event may be gone once it returns (its item's action let the
    // item go): look at nothing after that.
    for (const auto& [item, icon] : icons_)
        if (icon->handle(event)) return;
}

}  // namespace platform::x11
