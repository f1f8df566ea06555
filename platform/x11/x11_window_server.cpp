/*
 * Builds a window list of dictionaries (owner, layer, name, number, bounds) from what the X server
 * shows. It takes the window manager's front-to-back client stacking and the current desktop, puts
 * the program's own unmanaged windows in front of it and appends extra entries from marks_. It
 * keeps the clients isOnScreen accepts and orders them by layer. Each one becomes a dictionary
 * whose bounds are in top-left points. A lost connection, before or after the clients are read,
 * yields nullopt instead of a partial list.
 */
#include "platform/x11/x11_window_server.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/desktop/window_types.h"
#include "platform/x11/x11_applications.h"
#include "platform/x11/x11_client_stacking.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_screen_list.h"

namespace platform::x11 {

namespace {

// llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3, so bounds never carry
// fractions.
Value whole(double v) { return Value(static_cast<std::int64_t>(std::llround(v))); }

}  // namespace

X11WindowServer::X11WindowServer(X11Connection& connection, const X11ScreenList& screens,
                                 X11Applications& applications)
    : connection_(connection), screens_(screens), applications_(applications) {}

std::uint32_t X11WindowServer::mainDisplayID() const { return screens_.primaryDisplayId(); }

// A level the client carries explicitly wins. Otherwise docks and notifications get fixed layers,
// and any other window is Floating when marked above, else Normal.
int X11WindowServer::layerOf(const ClientInfo& client) {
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

// Desktop-type windows (the background) never count, and neither does a window that no longer
// exists or is not viewable, whatever desktop it is on.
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
    // A root without a current-desktop cardinal counts as desktop 0; the desktop count then stays
    // empty.
    out.currentDesktop = desktopRequest.get().value(XCB_ATOM_CARDINAL).value_or(0);
    out.desktops = countRequest.get().value(XCB_ATOM_CARDINAL);
    return out;
}

std::optional<List> X11WindowServer::onScreenWindowList() const {
    if (connection_.isLost()) return std::nullopt;
    const auto [stacking, currentDesktop, desktops] = readStacking(connection_);
    // An empty stacking may mean the connection dropped; checkConnection lets the connection
    // notice that, so the next call returns early.
    if (!stacking) {
        connection_.checkConnection();
        return std::nullopt;
    }
    // Unmanaged windows go first: the stable sort below keeps them in front of the managed clients
    // of the same layer.
    std::vector<xcb_window_t> windows = unmanaged_ ? unmanaged_() : std::vector<xcb_window_t>{};
    windows.insert(windows.end(), stacking->begin(), stacking->end());
    auto clients = readClients(connection_, windows, ClientDetail::Full);
    if (connection_.isLost()) return std::nullopt;
    // Marks are appended after the read, so within their layer they sort behind every real window.
    if (marks_) std::ranges::move(marks_(), std::back_inserter(clients));

    std::vector<std::pair<int, const ClientInfo*>> shown;
    for (const ClientInfo& client : clients)
        if (isOnScreen(client, currentDesktop, desktops)) shown.emplace_back(layerOf(client), &client);
    // Higher layers come first; stable_sort keeps the front-to-back order within a layer, e.g.
    // layers [0, 3, 0] become [3, 0, 0] with both 0 entries in their old order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    const X11Layout& layout = screens_.layout();
    List out;
    out.reserve(shown.size());
    for (const auto& [layer, client] : shown) {
        Dictionary e;
        // Owner fields are set only when an application can be matched to the client; unmatched
        // windows have neither pid nor name.
        if (const auto app = applications_.applicationFor(*client)) {
            e["kCGWindowOwnerPID"] = Value(static_cast<std::int64_t>(app->processIdentifier()));
            if (const auto name = app->localizedName()) e["kCGWindowOwnerName"] = Value(*name);
        }
        e["kCGWindowIsOnscreen"] = Value(1);
        e["kCGWindowLayer"] = Value(layer);
        if (client->name) e["kCGWindowName"] = Value(*client->name);
        e["kCGWindowNumber"] = Value(static_cast<std::int64_t>(client->window));
        // The frame is in root pixels; the layout turns it into points measured from the top-left,
        // then each edge is rounded.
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
