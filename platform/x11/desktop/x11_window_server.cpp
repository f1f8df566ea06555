/*
 * Builds the on-screen window list and keeps the window manager's clients between calls. The
 * handler only sets stale_. managedClients reads the stacking, the desktops and every client's
 * details when stale_ is set, then subscribes to each client's property and structure events so
 * its later changes set stale_ again. onScreenWindowList puts the program's unmanaged windows
 * first, then the managed clients, then the desktop marks. It keeps those isOnScreen accepts and
 * sorts them by layer, highest first, without disturbing the order within a layer. Each becomes a
 * dictionary of owner, layer, name, number and rounded bounds.
 */
#include "platform/x11/desktop/x11_window_server.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/desktop/window_types.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_client_stacking.h"
#include "platform/x11/desktop/x11_screen_list.h"

namespace platform::x11 {

namespace {

// Rounds half away from zero: 10.5 becomes 11 and -10.5 becomes -11, then stored as a 64-bit
// integer.
Value whole(double v) { return Value(static_cast<std::int64_t>(std::llround(v))); }

// What is followed of each client read: its properties, and its own moves and maps (inside
// a frame they reach no one at the root).
constexpr std::uint32_t kFollowedEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// The root's properties the list is read from.
constexpr const char* kListProperties[] = {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING",
                                           "_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS",
                                           "_NET_SUPPORTING_WM_CHECK"};

}  // namespace

X11WindowServer::X11WindowServer(X11Connection& connection, const X11ScreenList& screens,
                                 X11Applications& applications)
    : connection_(connection), screens_(screens), applications_(applications) {
    // All five names are interned up front, so the atom() lookups in handleEvent find each one.
    connection_.internAtoms(
        {kListProperties[0], kListProperties[1], kListProperties[2], kListProperties[3], kListProperties[4]});
    // Substructure events on the root report maps, moves, restacks and destruction of its
    // children, the clients' frames among them.
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11WindowServer::~X11WindowServer() { connection_.removeEventHandler(handler_); }

void X11WindowServer::handleEvent(const xcb_generic_event_t& event) {
    // Once stale, further events change nothing until the next read clears the flag.
    if (stale_) return;
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (p.window != connection_.root()) {
            // A followed client's, or a window of the desktop's someone else here follows.
            stale_ = !connection_.ownsWindow(p.window);
            return;
        }
        for (const char* name : kListProperties)
            if (p.atom == connection_.atom(name)) stale_ = true;
        return;
    }
    switch (type) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY: {
            // Each starts with the window that reports and the window concerned: a child of
            // the root, or a followed client. The program's own windows are read every time.
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (!connection_.ownsWindow(e.window)) stale_ = true;
            return;
        }
        default:
            return;
    }
}

void X11WindowServer::follow(const std::vector<ClientInfo>& clients) const {
    for (const ClientInfo& client : clients) {
        // Windows already carrying both bits are skipped, so a client that is followed costs no
        // request on later reads.
        if (!client.exists || (client.eventMask & kFollowedEvents) == kFollowedEvents) continue;
        // Added to what this connection already asks of the window (a dock's panel is
        // followed by the work area's reader too).
        const std::uint32_t mask = client.eventMask | kFollowedEvents;
        xcb_change_window_attributes(connection_.xcb(), client.window, XCB_CW_EVENT_MASK, &mask);
    }
}

const std::optional<std::vector<ClientInfo>>& X11WindowServer::managedClients() const {
    if (!stale_) return clients_;
    // Changes from now on make the next list read again, also those made while this one reads.
    stale_ = false;
    const auto [stacking, currentDesktop, desktops] = readStacking(connection_);
    currentDesktop_ = currentDesktop;
    desktops_ = desktops;
    // Without a window manager nothing is listed, and the flag stays set so the next call tries
    // again.
    if (!stacking) {
        clients_.reset();
        stale_ = true;
        return clients_;
    }
    clients_ = readClients(connection_, *stacking, ClientDetail::Full);
    follow(*clients_);
    // A connection that broke during the read leaves the list to be read again rather than kept as
    // it is.
    if (connection_.isLost()) stale_ = true;
    return clients_;
}

std::uint32_t X11WindowServer::mainDisplayID() const { return screens_.primaryDisplayId(); }

int X11WindowServer::layerOf(const ClientInfo& client) {
    // A level the window publishes itself wins over its type; otherwise docks get 20,
    // notifications 25, and kept-above windows the floating level.
    if (client.level) return *client.level;
    switch (client.type) {
        case ClientInfo::Type::Dock:
            return kDockLayer;
        case ClientInfo::Type::Notification:
            return kNotificationLayer;
        default:
            return client.above ? WindowLevel::Floating : WindowLevel::Normal;
    }
}

bool X11WindowServer::isOnScreen(const ClientInfo& client, std::uint32_t currentDesktop,
                                 std::optional<std::uint32_t> desktops) {
    return client.exists && client.viewable && client.type != ClientInfo::Type::Desktop &&
           client.shownOnDesktop(currentDesktop, desktops);
}

X11WindowServer::Stacking X11WindowServer::readStacking(X11Connection& connection) {
    // Asked first, so that their answers come in the stacking's first round trip.
    PropertyRequest desktopRequest(connection, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), 1);
    PropertyRequest countRequest(connection, connection.root(), connection.atom("_NET_NUMBER_OF_DESKTOPS"),
                                 1);
    Stacking out;
    out.frontToBack = readClientStacking(connection);
    // A root without _NET_CURRENT_DESKTOP counts as desktop 0; the number of desktops stays absent
    // rather than defaulted.
    out.currentDesktop = desktopRequest.get().value(XCB_ATOM_CARDINAL).value_or(0);
    out.desktops = countRequest.get().value(XCB_ATOM_CARDINAL);
    return out;
}

std::optional<List> X11WindowServer::onScreenWindowList() const {
    if (connection_.isLost()) return std::nullopt;
    // The program's own windows are asked for on every call, even when the managed list comes from
    // the cache.
    const std::vector<xcb_window_t> own = unmanaged_ ? unmanaged_() : std::vector<xcb_window_t>{};
    const auto& managed = managedClients();
    if (!managed) {
        connection_.checkConnection();
        return std::nullopt;
    }
    // Taken from the reading just made or kept, so the filter matches the managed list it is
    // applied to.
    const std::uint32_t currentDesktop = currentDesktop_;
    const std::optional<std::uint32_t> desktops = desktops_;
    auto clients =
        own.empty() ? std::vector<ClientInfo>{} : readClients(connection_, own, ClientDetail::Full);
    if (connection_.isLost()) return std::nullopt;
    clients.insert(clients.end(), managed->begin(), managed->end());
    // Marks go last, so within one layer they sort behind every managed window.
    if (marks_) std::ranges::move(marks_(), std::back_inserter(clients));

    std::vector<std::pair<int, const ClientInfo*>> shown;
    for (const ClientInfo& client : clients)
        if (isOnScreen(client, currentDesktop, desktops)) shown.emplace_back(layerOf(client), &client);
    // Stable, highest layer first: dock D at 20 between normal windows A and B at 0 gives D, A, B,
    // and A stays ahead of B as stacked.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    const X11Layout& layout = screens_.layout();
    List out;
    out.reserve(shown.size());
    // The pointers point into clients, which is not changed after the sort, so they stay valid
    // through this loop.
    for (const auto& [layer, client] : shown) {
        Dictionary e;
        // Owner fields are left out for windows no application is found for.
        if (const auto app = applications_.applicationFor(*client)) {
            e["kCGWindowOwnerPID"] = Value(static_cast<std::int64_t>(app->processIdentifier()));
            if (const auto name = app->localizedName()) e["kCGWindowOwnerName"] = Value(*name);
        }
        e["kCGWindowIsOnscreen"] = Value(1);
        e["kCGWindowLayer"] = Value(layer);
        if (client->name) e["kCGWindowName"] = Value(*client->name);
        e["kCGWindowNumber"] = Value(static_cast<std::int64_t>(client->window));
        // The frame includes the decorations and is converted to points from the primary monitor's
        // top-left. Each edge is rounded on its own.
        const Rect b = layout.toTopLeftPoints(client->frame);
        e["kCGWindowBounds"] = Value(Dictionary{{"X", whole(b.minX())},
                                                {"Y", whole(b.minY())},
                                                {"Width", whole(b.width())},
                                                {"Height", whole(b.height())}});
        out.push_back(Value(std::move(e)));
    }
    return out;
}

}  // namespace platform::x11
