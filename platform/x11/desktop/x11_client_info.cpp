/*
 * Reads what many top-level windows say of themselves in a single round trip. readClients sends
 * every property, X-Resource, attribute, geometry and coordinate request for all windows first,
 * keeping the cookies in one Pending per window, and only then takes the replies in the same
 * order. readClientProperties turns the raw properties into ClientInfo fields, dropping any value
 * of the wrong type or range. With Full detail, the map state, event mask and frame rectangle are
 * added from the other replies. The atoms have to be interned before any request is built, since
 * each request is keyed by atom.
 */
#include "platform/x11/desktop/x11_client_info.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/connection/x11_reply.h"

namespace platform::x11 {

namespace {

// Names longer than this many bytes are cut (a title of 16 KB says nothing more).
constexpr std::uint32_t kTextItems = 4096;

// One window's outstanding requests. A PropertyRequest left null was never sent (the Identity
// detail skips most), and `taken` turns it into an absent Property.
struct Pending {
    std::unique_ptr<PropertyRequest> pid, machine, leader, netName, name, wmClass, appId, desktop, state,
        type, extents, level;
    // Left empty when the server lacks X-Resource, so no reply is ever waited for.
    std::optional<xcb_res_query_client_ids_cookie_t> owner;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t place{};
};

// Asks the server which process holds the connection that made the window.
xcb_res_query_client_ids_cookie_t askOwner(xcb_connection_t* c, xcb_window_t window) {
    // Names the window as the client to look up and asks only for the local process id of the
    // connection that made it.
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

// An error reply, such as for a window that is already gone, gives no pid; otherwise the reply is
// parsed by hand in connectionPidFrom.
std::optional<std::int32_t> ownerPid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    XcbPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!reply) return std::nullopt;
    return connectionPidFrom(*reply);
}

Property taken(const std::unique_ptr<PropertyRequest>& request) {
    return request ? request->get() : Property{};
}

}  // namespace

// xcb caches the extension's data after the first query, so later calls cost no round trip.
bool serverKnowsClientPids(X11Connection& connection) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection.xcb(), &xcb_res_id);
    return res != nullptr && res->present;
}

std::optional<std::int32_t> connectionPidOf(X11Connection& connection, xcb_window_t window) {
    if (!serverKnowsClientPids(connection)) return std::nullopt;
    return ownerPid(connection.xcb(), askOwner(connection.xcb(), window));
}

// For example, "xterm\0XTerm\0" gives {"xterm", "XTerm"}. Bytes without a NUL are all instance
// with an empty class, and anything after the second NUL is dropped. Both parts are converted from
// Latin-1, the encoding of STRING properties.
std::pair<std::string, std::string> splitClass(const std::string& bytes) {
    const auto nul = bytes.find('\0');
    std::string instance = bytes.substr(0, nul);
    std::string cls;
    if (nul != std::string::npos) {
        cls = bytes.substr(nul + 1);
        cls = cls.substr(0, cls.find('\0'));
    }
    return {latin1ToUtf8(instance), latin1ToUtf8(cls)};
}

// The atoms are interned first so that each atom() lookup below finds a value.
ClientAtoms ClientAtoms::of(X11Connection& connection) {
    connection.internAtoms({"UTF8_STRING", "COMPOUND_TEXT", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_STICKY",
                            "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                            "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_DIALOG"});
    ClientAtoms a;
    a.utf8String = connection.atom("UTF8_STRING");
    a.compoundText = connection.atom("COMPOUND_TEXT");
    a.hidden = connection.atom("_NET_WM_STATE_HIDDEN");
    a.sticky = connection.atom("_NET_WM_STATE_STICKY");
    a.above = connection.atom("_NET_WM_STATE_ABOVE");
    a.desktopType = connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    a.dockType = connection.atom("_NET_WM_WINDOW_TYPE_DOCK");
    a.notificationType = connection.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    a.normalType = connection.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    a.dialogType = connection.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    return a;
}

std::optional<std::int32_t> connectionPidFrom(const xcb_res_query_client_ids_reply_t& reply) {
    // The ids are read by hand: xcb's iterator trusts each id's length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reply);
    // The reply's end: the fixed header plus `length` 4-byte words. Every read below checks
    // against it.
    const std::size_t size = sizeof reply + std::size_t(reply.length) * 4;
    std::size_t at = sizeof reply;
    for (std::uint32_t n = 0; n < reply.num_ids; ++n) {
        xcb_res_client_id_value_t id;
        // Stops rather than read past the end when fewer bytes remain than one id header.
        if (size - at < sizeof id) break;
        std::memcpy(&id, bytes + at, sizeof id);
        at += sizeof id;
        // An id's length is in bytes, and it must be whole 4-byte values that fit in what remains.
        // A length of 6, or one beyond the end, ends the search with no pid.
        if (id.length % 4 != 0 || size - at < id.length) break;
        const std::size_t values = id.length / 4;
        if ((id.spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 && values >= 1) {
            std::uint32_t pid;
            std::memcpy(&pid, bytes + at, sizeof pid);
            // A pid of 0, or one with the top bit set, is skipped, and the search goes on with the
            // next id.
            if (pid > 0 && pid <= 0x7FFFFFFF) return static_cast<std::int32_t>(pid);
        }
        at += id.length;
    }
    return std::nullopt;
}

FrameExtents frameExtentsFrom(const Property& extents) {
    const auto values = extents.values(XCB_ATOM_CARDINAL);
    if (!values || values->size() < 4) return {};
    // Each side is capped at 16384, so a side given as 0xFFFFFFFF becomes 16384 and the frame sums
    // stay well within int.
    const auto side = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 1u << 14)); };
    return FrameExtents{side((*values)[0]), side((*values)[1]), side((*values)[2]), side((*values)[3])};
}

void readClientProperties(ClientInfo& info, const ClientProperties& p, const ClientAtoms& atoms,
                          ClientDetail detail) {
    // The pid has to be a positive int32; 0 and anything above 0x7FFFFFFF leave `pid` absent.
    if (const auto v = p.pid.value(XCB_ATOM_CARDINAL); v && *v > 0 && *v <= 0x7FFFFFFF)
        info.pid = static_cast<std::int32_t>(*v);
    // An empty WM_CLIENT_MACHINE counts as absent, the same as a missing one.
    if (const auto host = textOf(p.machine, atoms.utf8String, atoms.compoundText); host && !host->empty())
        info.machine = *host;
    info.leader = p.leader.value(XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
    if (const auto bytes = p.wmClass.bytes(XCB_ATOM_STRING))
        std::tie(info.wmInstance, info.wmClass) = splitClass(*bytes);
    if (const auto id = p.applicationId.bytes(atoms.utf8String); id && !id->empty())
        info.applicationId = validUtf8(*id);
    if (detail != ClientDetail::Full) return;

    // A UTF8_STRING _NET_WM_NAME wins. Otherwise WM_NAME is decoded by textOf, which may leave the
    // name absent.
    if (const auto utf8 = p.netName.bytes(atoms.utf8String))
        info.name = validUtf8(*utf8);
    else
        info.name = textOf(p.name, atoms.utf8String, atoms.compoundText);
    info.desktop = p.desktop.value(XCB_ATOM_CARDINAL);
    for (const std::uint32_t s : p.state.values(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{})) {
        if (s == XCB_ATOM_NONE) continue;
        if (s == atoms.hidden) info.hidden = true;
        if (s == atoms.sticky) info.sticky = true;
        if (s == atoms.above) info.above = true;
    }
    // The first type this reader knows decides, as the hint's order of preference says.
    for (const std::uint32_t t : p.type.values(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{})) {
        if (t == XCB_ATOM_NONE) continue;
        if (t == atoms.desktopType)
            info.type = ClientInfo::Type::Desktop;
        else if (t == atoms.dockType)
            info.type = ClientInfo::Type::Dock;
        else if (t == atoms.notificationType)
            info.type = ClientInfo::Type::Notification;
        else if (t == atoms.normalType || t == atoms.dialogType)
            info.type = ClientInfo::Type::Normal;
        else
            continue;
        // The loop reaches this break only on a known type; unknown atoms fall through to the
        // next. So [some unknown atom, DIALOG] gives Normal, and a list with no known type keeps
        // the default, Normal.
        break;
    }
    // A level above 100000 is left out.
    if (const auto level = p.level.value(XCB_ATOM_CARDINAL); level && *level <= 100000)
        info.level = static_cast<int>(*level);
}

std::vector<ClientInfo> readClients(X11Connection& connection, const std::vector<xcb_window_t>& windows,
                                    ClientDetail detail) {
    // Interned here so that `ask` below resolves every name, including the program's own level
    // property.
    connection.internAtoms({"_NET_WM_PID", "WM_CLIENT_LEADER", "_NET_WM_NAME", "_GTK_APPLICATION_ID",
                            "_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_FRAME_EXTENTS",
                            kLevelProperty});
    const ClientAtoms atoms = ClientAtoms::of(connection);
    xcb_connection_t* c = connection.xcb();
    const bool full = detail == ClientDetail::Full;
    const bool owners = serverKnowsClientPids(connection);
    // Sized up front: the second loop reads pending[i] for windows[i], in the order the requests
    // went out.
    std::vector<Pending> pending(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        Pending& p = pending[i];
        auto ask = [&](const char* name, std::uint32_t items) {
            return std::make_unique<PropertyRequest>(connection, w, connection.atom(name), items);
        };
        p.pid = ask("_NET_WM_PID", 1);
        // WM_CLIENT_MACHINE, WM_CLASS and WM_NAME are predefined atoms, so they need no interning.
        p.machine = std::make_unique<PropertyRequest>(connection, w, XCB_ATOM_WM_CLIENT_MACHINE, 64);
        p.leader = ask("WM_CLIENT_LEADER", 1);
        if (owners) p.owner = askOwner(c, w);
        p.wmClass = std::make_unique<PropertyRequest>(connection, w, XCB_ATOM_WM_CLASS, 256);
        p.appId = ask("_GTK_APPLICATION_ID", 256);
        // With Identity detail the remaining requests stay null or default cookies, and none of
        // them is read later.
        if (!full) continue;
        p.netName = ask("_NET_WM_NAME", kTextItems);
        p.name = std::make_unique<PropertyRequest>(connection, w, XCB_ATOM_WM_NAME, kTextItems);
        p.desktop = ask("_NET_WM_DESKTOP", 1);
        p.state = ask("_NET_WM_STATE", 64);
        p.type = ask("_NET_WM_WINDOW_TYPE", 64);
        p.extents = ask("_NET_FRAME_EXTENTS", 4);
        p.level = ask(kLevelProperty, 1);
        p.attributes = xcb_get_window_attributes(c, w);
        p.geometry = xcb_get_geometry(c, w);
        p.place = xcb_translate_coordinates(c, w, connection.root(), 0, 0);
    }

    std::vector<ClientInfo> out(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Pending& p = pending[i];
        ClientInfo& info = out[i];
        info.window = windows[i];
        // Only the Full path can set this back to false, so an Identity read does not detect a
        // vanished window.
        info.exists = true;
        const ClientProperties properties{taken(p.pid),     taken(p.machine), taken(p.leader),
                                          taken(p.wmClass), taken(p.appId),   taken(p.netName),
                                          taken(p.name),    taken(p.desktop), taken(p.state),
                                          taken(p.type),    taken(p.extents), taken(p.level)};
        // Taken after the properties' requests went out, so this wait costs no extra round trip.
        if (p.owner) info.connectionPid = ownerPid(c, *p.owner);
        readClientProperties(info, properties, atoms, detail);
        if (!full) continue;

        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        XcbPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, p.place, nullptr));
        // A missing reply means the window went away in between; the identity fields already
        // filled in stay.
        if (!attributes || !geometry || !place) {
            info.exists = false;
            continue;
        }
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.eventMask = attributes->your_event_mask;
        const FrameExtents e = frameExtentsFrom(properties.extents);
        // The origin is the client's (0,0) in root coordinates, widened by the decorations. A
        // client at (100,50), 800x600, with extents left 2, right 2, top 30 and bottom 2 gives a
        // frame at (98,20) of 804x632.
        info.frame = PixelRect{place->dst_x - e.left, place->dst_y - e.top,
                               geometry->width + e.left + e.right, geometry->height + e.top + e.bottom};
    }
    return out;
}

}  // namespace platform::x11
