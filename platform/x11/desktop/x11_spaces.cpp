/*
 * Keeps the window manager's current desktop as read from the root's _NET_CURRENT_DESKTOP and
 * tells observers when it changes. The value is read lazily and cached. A property change of that
 * atom on the root clears the cache, and the value is read again at once. Only a value that
 * differs from the cached one is announced. Observers are held weakly: the token returned to the
 * caller keeps each one alive, and dropped ones are pruned on every announcement.
 */
#include "platform/x11/desktop/x11_spaces.h"

#include <algorithm>

#include "platform/runloop/run_loop.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_applications.h"

namespace platform::x11 {

struct X11Spaces::Observer final : ObserverToken {
    explicit Observer(std::function<void()> h) : handler(std::move(h)) {}
    std::function<void()> handler;
};

X11Spaces::X11Spaces(X11Connection& connection) : connection_(connection) {
    connection_.internAtoms({"_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS", "_NET_WM_DESKTOP"});
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11Spaces::~X11Spaces() { connection_.removeEventHandler(handler_); }

std::uint32_t X11Spaces::currentDesktop() const {
    // Read once and cached until a root property change clears it; a root without the property
    // reads as desktop 0.
    if (!current_) {
        current_ = readProperty(connection_, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 1)
                       .value(XCB_ATOM_CARDINAL)
                       .value_or(0);
    }
    return *current_;
}

// Not cached: each call is a round trip, and a root that does not publish the count reads as one
// desktop.
std::uint32_t X11Spaces::numberOfDesktops() const {
    return readProperty(connection_, connection_.root(), connection_.atom("_NET_NUMBER_OF_DESKTOPS"), 1)
        .value(XCB_ATOM_CARDINAL)
        .value_or(1);
}

// Absent when the window carries no _NET_WM_DESKTOP or it is not a CARDINAL.
std::optional<std::uint32_t> X11Spaces::desktopOf(xcb_window_t window) const {
    return readProperty(connection_, window, connection_.atom("_NET_WM_DESKTOP"), 1).value(XCB_ATOM_CARDINAL);
}

void X11Spaces::handleEvent(const xcb_generic_event_t& event) {
    // The mask drops the bit that marks events sent by another client, so those count like the
    // server's own.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (p.window != connection_.root() || p.atom != connection_.atom("_NET_CURRENT_DESKTOP")) return;
    const std::optional<std::uint32_t> before = current_;
    current_.reset();
    // With nothing cached before, any value is announced. Otherwise a repeat is dropped: cached 2,
    // event, reread 2 gives no call; reread 3 announces.
    if (before && currentDesktop() == *before) return;
    announce();
}

void X11Spaces::announce() {
    // Tokens no longer held are removed first, so the list does not grow with observers that went
    // away.
    std::erase_if(observers_, [](const auto& w) { return w.expired(); });
    for (const auto& weak : observers_) {
        // Each handler runs on the main loop, and only while its token is still held then.
        auto run = [weak] {
            if (const auto observer = weak.lock()) observer->handler();
        };
        // Without a main loop the handlers run at once, inside the event dispatch that caused the
        // change.
        if (RunLoop* loop = RunLoop::mainIfInstalled())
            loop->async(run);
        else
            run();
    }
}

ObserverTokenRef X11Spaces::observeActiveSpaceChange(std::function<void()> handler) {
    // Known now, so that the first change is told from a repeat of the same value.
    currentDesktop();
    auto observer = std::make_shared<Observer>(std::move(handler));
    observers_.push_back(observer);
    return observer;
}

// The desktop shown is not updated here; it changes only when the root's property change arrives.
void X11Spaces::switchTo(std::uint32_t desktop) { X11Applications::requestDesktop(connection_, desktop); }

}  // namespace platform::x11
