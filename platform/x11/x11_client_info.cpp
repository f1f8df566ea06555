/*
 * Reads facts about each window's client from the X server in one batch. Every request for every
 * window is sent before any reply is read, so the round trips overlap instead of running once per
 * window. Pending holds each window's outstanding requests between the two passes. Identification
 * (pid, machine, leader, owner, class, application id) is always fetched. Full detail adds title,
 * desktop, state, type, frame extents, level, attributes and geometry. Owner pids come from the
 * X-Resource extension when the server has it.
 */
#include "platform/x11/x11_client_info.h"

#include <xcb/res.h>

#include <algorithm>
#include <memory>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

// Names longer than this many bytes are cut (a title of 16 KB says nothing more).
constexpr std::uint32_t kTextItems = 4096;

// The outstanding requests for one window. Members left empty when detail is not Full are never
// read.
struct Pending {
    std::unique_ptr<PropertyRequest> pid, machine, leader, netName, name, wmClass, appId, desktop, state,
        type, extents, level;
    std::optional<xcb_res_query_client_ids_cookie_t> owner;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t place{};
};

// Asks the server which process holds the connection that made the window.
xcb_res_query_client_ids_cookie_t askOwner(xcb_connection_t* c, xcb_window_t window) {
    // Asks only for the local client pid, and only for this one window.
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

std::optional<std::int32_t> ownerPid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    XcbPtr<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!reply) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // Skips entries without the pid mask or without a value. A pid of 0, or one above
        // INT32_MAX, is rejected so the signed cast stays positive.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        if (pid > 0 && pid <= 0x7FFFFFFF) return static_cast<std::int32_t>(pid);
    }
    return std::nullopt;
}

}  // namespace

bool serverKnowsClientPids(X11Connection& connection) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection.xcb(), &xcb_res_id);
    // The present flag matters because the extension data can exist while saying the extension is
    // absent.
    return res != nullptr && res->present;
}

std::optional<std::int32_t> connectionPidOf(X11Connection& connection, xcb_window_t window) {
    // Sends one request and waits for its reply; readClients batches these requests instead.
    if (!serverKnowsClientPids(connection)) return std::nullopt;
    return ownerPid(connection.xcb(), askOwner(connection.xcb(), window));
}

// WM_CLASS holds two NUL-terminated Latin-1 strings, instance then class. "xterm\0XTerm\0" gives
// {"xterm", "XTerm"}. Without a NUL, the whole text is the instance and the class is empty.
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

std::vector<ClientInfo> readClients(X11Connection& connection, const std::vector<xcb_window_t>& windows,
                                    ClientDetail detail) {
    // Every atom used in both passes is interned up front in one call.
    connection.internAtoms({"_NET_WM_PID", "WM_CLIENT_LEADER", "_NET_WM_NAME", "_GTK_APPLICATION_ID",
                            "_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_FRAME_EXTENTS",
                            kLevelProperty, "UTF8_STRING", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_STICKY",
                            "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                            "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_DIALOG", "COMPOUND_TEXT"});
    xcb_connection_t* c = connection.xcb();
    const bool full = detail == ClientDetail::Full;
    const bool owners = serverKnowsClientPids(connection);
    // Both pending and out are indexed like windows, so results come back in the caller's order.
    std::vector<Pending> pending(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t w = windows[i];
        Pending& p = pending[i];
        // The second argument caps how much of the property is fetched.
        auto ask = [&](const char* name, std::uint32_t items) {
            return std::make_unique<PropertyRequest>(connection, w, connection.atom(name), items);
        };
        p.pid = ask("_NET_WM_PID", 1);
        p.machine = std::make_unique<PropertyRequest>(connection, w, XCB_ATOM_WM_CLIENT_MACHINE, 64);
        p.leader = ask("WM_CLIENT_LEADER", 1);
        if (owners) p.owner = askOwner(c, w);
        p.wmClass = std::make_unique<PropertyRequest>(connection, w, XCB_ATOM_WM_CLASS, 256);
        p.appId = ask("_GTK_APPLICATION_ID", 256);
        // Below Full detail only identification is requested, and the reply pass stops at the
        // matching point.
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
        // Gives the window's origin in root coordinates, which the frame extents later widen into
        // the decorated frame.
        p.place = xcb_translate_coordinates(c, w, connection.root(), 0, 0);
    }

    std::vector<ClientInfo> out(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Pending& p = pending[i];
        ClientInfo& info = out[i];
        info.window = windows[i];
        // Each get() waits for its own reply. Every request was sent in the first pass, so these
        // waits overlap.
        const Property pid = p.pid->get();
        const Property machine = p.machine->get();
        const Property leader = p.leader->get();
        const Property wmClass = p.wmClass->get();
        const Property appId = p.appId->get();
        // Set before any check, and cleared only in the Full pass. With any other detail, a window
        // the server no longer has still reads as existing.
        info.exists = true;
        // The pid must lie in 1..INT32_MAX to fit the signed field.
        if (const auto v = pid.value(XCB_ATOM_CARDINAL); v && *v > 0 && *v <= 0x7FFFFFFF)
            info.pid = static_cast<std::int32_t>(*v);
        if (p.owner) info.connectionPid = ownerPid(c, *p.owner);
        if (const auto host = textOf(connection, machine); host && !host->empty()) info.machine = *host;
        // A window without a leader gets XCB_WINDOW_NONE.
        info.leader = leader.value(XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
        if (const auto bytes = wmClass.bytes(XCB_ATOM_STRING))
            std::tie(info.wmInstance, info.wmClass) = splitClass(*bytes);
        if (const auto id = appId.bytes(connection.atom("UTF8_STRING")); id && !id->empty())
            info.applicationId = validUtf8(*id);
        if (!full) continue;

        const Property netName = p.netName->get();
        const Property name = p.name->get();
        // A UTF-8 _NET_WM_NAME wins. Otherwise WM_NAME is decoded by textOf.
        if (const auto utf8 = netName.bytes(connection.atom("UTF8_STRING")))
            info.name = validUtf8(*utf8);
        else
            info.name = textOf(connection, name);
        info.desktop = p.desktop->get().value(XCB_ATOM_CARDINAL);
        for (const std::uint32_t s :
             p.state->get().values(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{})) {
            // Each state atom is compared against all three flags, so several can be set at once.
            if (s == connection.atom("_NET_WM_STATE_HIDDEN")) info.hidden = true;
            if (s == connection.atom("_NET_WM_STATE_STICKY")) info.sticky = true;
            if (s == connection.atom("_NET_WM_STATE_ABOVE")) info.above = true;
        }
        // The first type this reader knows decides, as the hint's order of preference says.
        for (const std::uint32_t t :
             p.type->get().values(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{})) {
            // For types [unknown atom, DIALOG, NORMAL], the unknown atom is skipped and DIALOG
            // yields Normal, which stops the loop.
            if (t == connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))
                info.type = ClientInfo::Type::Desktop;
            else if (t == connection.atom("_NET_WM_WINDOW_TYPE_DOCK"))
                info.type = ClientInfo::Type::Dock;
            else if (t == connection.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"))
                info.type = ClientInfo::Type::Notification;
            else if (t == connection.atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
                     t == connection.atom("_NET_WM_WINDOW_TYPE_DIALOG"))
                info.type = ClientInfo::Type::Normal;
            else
                continue;
            break;
        }
        const auto extents = p.extents->get().values(XCB_ATOM_CARDINAL);
        // Levels above 100000 are ignored, and info.level keeps its default.
        if (const auto level = p.level->get().value(XCB_ATOM_CARDINAL); level && *level <= 100000)
            info.level = static_cast<int>(*level);

        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        XcbPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, p.place, nullptr));
        // If any of the three replies fails, the window counts as gone. It stays in out with only
        // the identification fields filled.
        if (!attributes || !geometry || !place) {
            info.exists = false;
            continue;
        }
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        int left = 0, right = 0, top = 0, bottom = 0;
        if (extents && extents->size() >= 4) {
            const auto side = [](std::uint32_t v) {
                // Each extent is capped at 16384 so the sums below stay well inside int.
                return static_cast<int>(std::min<std::uint32_t>(v, 1u << 14));
            };
            left = side((*extents)[0]), right = side((*extents)[1]), top = side((*extents)[2]),
            bottom = side((*extents)[3]);
        }
        // The client rectangle is grown by the extents. An origin of (100, 50) and size 800x600,
        // with extents left 2, right 2, top 30, bottom 2, gives {98, 20, 804, 632}.
        info.frame = PixelRect{place->dst_x - left, place->dst_y - top, geometry->width + left + right,
                               geometry->height + top + bottom};
    }
    return out;
}

}  // namespace platform::x11
