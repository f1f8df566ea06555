/*
 * Tracks other programs on the X server by process id, from the root window's client list and
 * active-window properties. Property notifications only mark the list or the active window as
 * dirty, and update and frontmost read them again lazily when asked, so a burst of changes costs
 * one read. Each listed window is mapped to its pid. One application object is kept per pid, made
 * at the first window seen and marked terminated once none of its windows is listed; this process
 * has its own object. It also asks the window manager to switch desktops or activate a window, and
 * finds a program's icon.
 */
#include "platform/x11/x11_applications.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_icon.h"
#include "platform/x11/x11_property.h"

namespace platform::x11 {

namespace {

// The largest icon taken from _NET_WM_ICON: 4 MB of values at most.
constexpr std::uint32_t kIconItems = 1u << 20;

}  // namespace

X11Applications::X11Applications(X11Connection& connection, DesktopEntries entries)
    : connection_(connection), entries_(std::move(entries)) {
    connection_.internAtoms(
        {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_ICON"});
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11Applications::~X11Applications() {
    connection_.removeEventHandler(handler_);
    // Each application object is detached before the list goes, since objects handed out may
    // outlive it.
    for (auto& [pid, app] : apps_) app->detach();
    if (current_) current_->detach();
}

void X11Applications::handleEvent(const xcb_generic_event_t& event) {
    // The mask strips the bit that marks a SendEvent, so sent notifications count as well.
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (p.window != connection_.root()) return;
    if (p.atom == connection_.atom("_NET_CLIENT_LIST")) clientsDirty_ = true;
    if (p.atom == connection_.atom("_NET_ACTIVE_WINDOW")) frontDirty_ = true;
}

// Lookup order: a desktop entry matched by application id, class or instance, then the class name
// alone, then the instance; with none of these the identity stays empty.
X11RunningApplication::Identity X11Applications::identityOf(const ClientInfo& client) const {
    X11RunningApplication::Identity identity;
    if (const DesktopEntry* entry = entries_.find(client.applicationId, client.wmClass, client.wmInstance)) {
        identity.name = entry->name;
        identity.bundleId = entry->id;
        identity.iconName = entry->icon;
    } else if (!client.wmClass.empty()) {
        identity.name = client.wmClass;
    } else if (!client.wmInstance.empty()) {
        identity.name = client.wmInstance;
    }
    return identity;
}

std::shared_ptr<X11RunningApplication> X11Applications::applicationFor(const ClientInfo& client) {
    // Clients without a pid get null. The identity comes from the first client of a pid, and later
    // windows never change it.
    if (!client.pid) return nullptr;
    if (*client.pid == static_cast<std::int32_t>(::getpid())) {
        current();
        return current_;
    }
    auto& slot = apps_[*client.pid];
    if (!slot) slot = std::make_shared<X11RunningApplication>(this, *client.pid, identityOf(client));
    return slot;
}

std::shared_ptr<X11RunningApplication> X11Applications::application(std::int32_t pid) {
    update();
    if (pid == static_cast<std::int32_t>(::getpid())) {
        current();
        return current_;
    }
    const auto it = apps_.find(pid);
    return it != apps_.end() ? it->second : nullptr;
}

RunningApplicationRef X11Applications::current() {
    if (!current_) {
        // Known as its windows are: the program's name as the instance, and as the class
        // with its first letter in capitals, as X programs name their class.
        ClientInfo self;
        // Example: a program run as myprog gets instance myprog and class Myprog.
        self.wmInstance = program_invocation_short_name;
        self.wmClass = self.wmInstance;
        if (!self.wmClass.empty())
            self.wmClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(self.wmClass[0])));
        current_ = std::make_shared<X11RunningApplication>(this, static_cast<std::int32_t>(::getpid()),
                                                           identityOf(self));
    }
    return current_;
}

void X11Applications::update() {
    // Nothing is read unless a client-list change was heard since the last read.
    if (!clientsDirty_ || connection_.isLost()) return;
    clientsDirty_ = false;
    const Property list = readProperty(connection_, connection_.root(), connection_.atom("_NET_CLIENT_LIST"));
    // A missing list on a live connection goes on as an empty list, which drops every window and
    // terminates every application.
    if (!list.present() && !connection_.checkConnection()) return;
    const auto windows = list.values(XCB_ATOM_WINDOW).value_or(std::vector<std::uint32_t>{});
    const std::set<xcb_window_t> listed(windows.begin(), windows.end());
    std::erase_if(windowPids_, [&](const auto& e) { return listed.count(e.first) == 0; });
    std::vector<xcb_window_t> fresh;
    // Only windows not yet known are queried, so each listed window is read once.
    for (const xcb_window_t w : windows)
        if (windowPids_.count(w) == 0) fresh.push_back(w);
    for (const ClientInfo& client : readClients(connection_, fresh, ClientDetail::Identity)) {
        // A window whose pid cannot be read is not recorded, so it is queried again at every
        // update.
        if (!client.pid) continue;
        windowPids_[client.window] = *client.pid;
        applicationFor(client);
    }
    std::set<std::int32_t> alive;
    for (const auto& [w, pid] : windowPids_) alive.insert(pid);
    // Applications with no listed window left are marked terminated and dropped. This process's
    // own object is never in apps_, so it is never dropped here.
    for (auto it = apps_.begin(); it != apps_.end();) {
        if (alive.count(it->first) == 0) {
            it->second->markTerminated();
            it = apps_.erase(it);
        } else {
            ++it;
        }
    }
}

RunningApplicationRef X11Applications::frontmost() {
    update();
    // front_ is kept until the active window changes.
    if (!frontDirty_ || connection_.isLost()) return front_;
    frontDirty_ = false;
    front_ = nullptr;
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) return front_;
    // A window already in the list gives its application; any other window is read directly, and
    // one without a pid yields null.
    if (const auto it = windowPids_.find(*active); it != windowPids_.end()) {
        front_ = application(it->second);
        return front_;
    }
    const auto clients = readClients(connection_, {*active}, ClientDetail::Identity);
    front_ = applicationFor(clients.front());
    return front_;
}

std::vector<xcb_window_t> X11Applications::windowsOf(std::int32_t pid) {
    update();
    const auto stacking =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_CLIENT_LIST_STACKING"))
            .values(XCB_ATOM_WINDOW)
            .value_or(std::vector<std::uint32_t>{});
    std::vector<xcb_window_t> out;
    // The stacking list runs bottom to top, so it is read backwards to give front-most first.
    // Windows with an unknown pid are left out.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const auto known = windowPids_.find(*it);
        if (known != windowPids_.end() && known->second == pid) out.push_back(*it);
    }
    return out;
}

namespace {

// Requests are sent as client messages to the root window with the substructure masks, where
// window managers take them. The second value is the timestamp.
void sendToRoot(X11Connection& connection, xcb_window_t window, xcb_atom_t type, std::uint32_t first) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.xcb(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace

void X11Applications::requestDesktop(X11Connection& connection, std::uint32_t desktop) {
    sendToRoot(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), desktop);
    connection.flush();
}

void X11Applications::requestActivation(X11Connection& connection, xcb_window_t window) {
    // Not every window manager follows an activation to another desktop (some pull the
    // window over, some only mark it): the desktop is switched first, as a pager does.
    PropertyRequest desktopOf(connection, window, connection.atom("_NET_WM_DESKTOP"), 1);
    PropertyRequest current(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), 1);
    const auto windowDesktop = desktopOf.get().value(XCB_ATOM_CARDINAL);
    const auto currentDesktop = current.get().value(XCB_ATOM_CARDINAL);
    // Example: a window on desktop 2 while desktop 0 is current switches to 2 first. A window on
    // all desktops causes no switch.
    if (windowDesktop && currentDesktop && *windowDesktop != *currentDesktop &&
        *windowDesktop != ClientInfo::kAllDesktops)
        sendToRoot(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), *windowDesktop);
    // From a pager (2): the window manager follows it without weighing focus stealing.
    sendToRoot(connection, window, connection.atom("_NET_ACTIVE_WINDOW"), 2);
    connection.flush();
}

bool X11Applications::activate(std::int32_t pid) {
    // The front-most window of the pid is the one activated. The result is false when the pid has
    // no listed window or the connection was lost.
    const auto windows = windowsOf(pid);
    if (windows.empty()) return false;
    requestActivation(connection_, windows.front());
    return !connection_.isLost();
}

ImageRef X11Applications::largestIcon(const std::vector<std::uint32_t>& value) {
    return x11::largestIcon(value);
}

// The program's windows are tried front to back, and the first _NET_WM_ICON that yields an image
// wins. After that comes the desktop entry's icon by name, else null.
ImageRef X11Applications::iconOf(const X11RunningApplication& app) {
    for (const xcb_window_t w : windowsOf(app.processIdentifier())) {
        const auto value = readProperty(connection_, w, connection_.atom("_NET_WM_ICON"), kIconItems)
                               .values(XCB_ATOM_CARDINAL);
        if (value)
            if (auto image = largestIcon(*value)) return image;
    }
    if (app.identity().iconName.empty()) return nullptr;
    DesktopEntry entry;
    entry.icon = app.identity().iconName;
    return entries_.loadIcon(entry);
}

}  // namespace platform::x11
