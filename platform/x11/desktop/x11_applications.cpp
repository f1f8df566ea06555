#include "platform/x11/desktop/x11_applications.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

#include "platform/desktop/image_asset.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_client_stacking.h"
#include "platform/x11/desktop/x11_icon.h"

namespace platform::x11 {

namespace {

// The largest icon taken from _NET_WM_ICON: 4 MB of values at most.
constexpr std::uint32_t kIconItems = 1u << 20;
// The icon theme's icon of a program in general, and the program's own in its resources.
constexpr const char* kGenericIcon = "application-x-executable";
constexpr const char* kProgramIcon = "vtr_1024";

}  // namespace

X11Applications::X11Applications(X11Connection& connection, xdg::DesktopEntries entries)
    : connection_(connection), entries_(std::move(entries)), program_(ProgramIdentity::of(connection)) {
    connection_.internAtoms(
        {"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_WM_ICON", "_NET_NUMBER_OF_DESKTOPS"});
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11Applications::~X11Applications() {
    connection_.removeEventHandler(handler_);
    for (auto& [key, app] : apps_) app->detach();
    if (current_) current_->detach();
}

void X11Applications::handleEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (p.window != connection_.root()) return;
    if (p.atom == connection_.atom("_NET_CLIENT_LIST")) clientsDirty_ = true;
    if (p.atom == connection_.atom("_NET_ACTIVE_WINDOW")) frontDirty_ = true;
}

X11RunningApplication::Identity X11Applications::identityOf(const ClientInfo& client) const {
    X11RunningApplication::Identity identity;
    if (const xdg::DesktopEntry* entry =
            entries_.find(client.applicationId, client.wmClass, client.wmInstance)) {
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

std::shared_ptr<X11RunningApplication> X11Applications::applicationOf(const ApplicationKey& key,
                                                                      const ClientInfo& client) {
    if (key.kind == ApplicationKey::Kind::Program) {
        current();
        return current_;
    }
    auto& slot = apps_[key];
    if (!slot) {
        // A process id stands for itself unless it could be taken for the program or a stand-in.
        const bool ownId = key.kind == ApplicationKey::Kind::Process && key.number != program_.pid &&
                           key.number < kFirstStandIn;
        const auto id = ownId ? static_cast<std::int32_t>(key.number) : nextStandIn_++;
        slot = std::make_shared<X11RunningApplication>(this, id, identityOf(client));
    }
    return slot;
}

std::shared_ptr<X11RunningApplication> X11Applications::applicationFor(const ClientInfo& client) {
    const auto known = windowKeys_.find(client.window);
    return applicationOf(known != windowKeys_.end() ? known->second : applicationKeyOf(client, program_),
                         client);
}

const ApplicationKey* X11Applications::keyOf(std::int32_t id) const {
    static const ApplicationKey program{ApplicationKey::Kind::Program};
    if (id == program_.pid) return &program;
    for (const auto& [key, app] : apps_)
        if (app->processIdentifier() == id) return &key;
    return nullptr;
}

std::shared_ptr<X11RunningApplication> X11Applications::application(std::int32_t id) {
    update();
    const ApplicationKey* key = keyOf(id);
    return key != nullptr ? applicationOf(*key, ClientInfo{}) : nullptr;
}

RunningApplicationRef X11Applications::current() {
    if (!current_) {
        // Known as its windows are: the program's name as the instance, and as the class
        // with its first letter in capitals, as X programs name their class.
        ClientInfo self;
        self.wmInstance = program_invocation_short_name;
        self.wmClass = self.wmInstance;
        if (!self.wmClass.empty())
            self.wmClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(self.wmClass[0])));
        current_ = std::make_shared<X11RunningApplication>(this, program_.pid, identityOf(self));
    }
    return current_;
}

void X11Applications::update() {
    if (!clientsDirty_ || connection_.isLost()) return;
    clientsDirty_ = false;
    const Property list = readProperty(connection_, connection_.root(), connection_.atom("_NET_CLIENT_LIST"));
    if (!list.present() && !connection_.checkConnection()) return;
    std::vector<xcb_window_t> windows;
    if (const auto listed = list.values(XCB_ATOM_WINDOW)) {
        windows.assign(listed->begin(), listed->end());
    } else {
        // Without the list the clients are those found in the server's tree, and as no
        // property tells when they change, they are looked for again the next time.
        windows = readClientStacking(connection_).value_or(std::vector<xcb_window_t>{});
        clientsDirty_ = true;
    }
    const std::set<xcb_window_t> listed(windows.begin(), windows.end());
    std::erase_if(windowKeys_, [&](const auto& e) { return listed.count(e.first) == 0; });
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t w : windows)
        if (windowKeys_.count(w) == 0) fresh.push_back(w);
    for (const ClientInfo& client : readClients(connection_, fresh, ClientDetail::Identity)) {
        const ApplicationKey key = applicationKeyOf(client, program_);
        windowKeys_[client.window] = key;
        applicationOf(key, client);
    }
    std::set<ApplicationKey> alive;
    for (const auto& [w, key] : windowKeys_) alive.insert(key);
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
    if (!frontDirty_ || connection_.isLost()) return front_;
    frontDirty_ = false;
    front_ = nullptr;
    const auto active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1)
            .value(XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE) return front_;
    if (const auto it = windowKeys_.find(*active); it != windowKeys_.end()) {
        front_ = applicationOf(it->second, ClientInfo{});
        return front_;
    }
    const auto clients = readClients(connection_, {*active}, ClientDetail::Identity);
    front_ = applicationFor(clients.front());
    return front_;
}

std::vector<xcb_window_t> X11Applications::windowsOf(std::int32_t id) {
    update();
    const ApplicationKey* key = keyOf(id);
    if (key == nullptr) return {};
    std::vector<xcb_window_t> out;
    for (const xcb_window_t w : readClientStacking(connection_).value_or(std::vector<xcb_window_t>{})) {
        const auto known = windowKeys_.find(w);
        if (known != windowKeys_.end() && known->second == *key) out.push_back(w);
    }
    return out;
}

namespace {

// An EWMH request to the window manager: about `window`, of `type`, with its first value
// and the time.
void sendToRoot(X11Connection& connection, xcb_window_t window, xcb_atom_t type, std::uint32_t first,
                xcb_timestamp_t time) {
    connection.sendClientMessage(connection.root(), window, type, {first, time});
}

}  // namespace

void X11Applications::requestDesktop(X11Connection& connection, std::uint32_t desktop) {
    sendToRoot(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), desktop,
               connection.userTime());
    connection.flush();
}

void X11Applications::requestActivation(X11Connection& connection, xcb_window_t window) {
    // Not every window manager follows an activation to another desktop (some pull the
    // window over, some only mark it): the desktop is switched first, as a pager does.
    xcb_connection_t* c = connection.xcb();
    const auto attributes = xcb_get_window_attributes(c, window);
    PropertyRequest desktopOf(connection, window, connection.atom("_NET_WM_DESKTOP"), 1);
    PropertyRequest current(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), 1);
    PropertyRequest count(connection, connection.root(), connection.atom("_NET_NUMBER_OF_DESKTOPS"), 1);
    const auto windowDesktop = desktopOf.get().value(XCB_ATOM_CARDINAL);
    const auto currentDesktop = current.get().value(XCB_ATOM_CARDINAL);
    const auto desktops = count.get().value(XCB_ATOM_CARDINAL);
    // The time of the user's event that led here: window managers refuse requests without.
    const xcb_timestamp_t time = connection.userTime();
    connection.noteActivationRequest(window);
    if (windowDesktop && currentDesktop && *windowDesktop != *currentDesktop &&
        !ClientInfo::onEveryDesktop(*windowDesktop, desktops))
        sendToRoot(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), *windowDesktop,
                   time);
    // From a pager (2): the window manager follows it without weighing focus stealing.
    sendToRoot(connection, window, connection.atom("_NET_ACTIVE_WINDOW"), 2, time);
    // A shown window gets the focus right away too, at the server's time of arrival: a window
    // of the program that had the focus may go meanwhile, and the focus reverting then is a
    // change later than the window manager's own, stamped with the time of its last event,
    // which the server would refuse.
    XcbPtr<xcb_get_window_attributes_reply_t> shown(xcb_get_window_attributes_reply(c, attributes, nullptr));
    if (shown && shown->map_state == XCB_MAP_STATE_VIEWABLE)
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    connection.flush();
}

bool X11Applications::activate(std::int32_t id) {
    const auto windows = windowsOf(id);
    if (windows.empty()) return false;
    requestActivation(connection_, windows.front());
    return !connection_.isLost();
}

ImageRef X11Applications::largestIcon(const std::vector<std::uint32_t>& value) {
    return x11::largestIcon(value);
}

ImageRef X11Applications::iconOf(const X11RunningApplication& app) {
    for (const xcb_window_t w : windowsOf(app.processIdentifier())) {
        const auto value = readProperty(connection_, w, connection_.atom("_NET_WM_ICON"), kIconItems)
                               .values(XCB_ATOM_CARDINAL);
        if (value)
            if (auto image = largestIcon(*value)) return image;
    }
    if (!app.identity().iconName.empty())
        if (auto image = entries_.loadIcon(app.identity().iconName)) return image;
    return genericIcon();
}

ImageRef X11Applications::genericIcon() {
    if (!genericIcon_) {
        genericIcon_ = entries_.loadIcon(kGenericIcon);
        if (!*genericIcon_) genericIcon_ = imageNamed(kProgramIcon);
    }
    return *genericIcon_;
}

}  // namespace platform::x11
