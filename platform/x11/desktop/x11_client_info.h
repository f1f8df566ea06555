#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_layout.h"

namespace platform::x11 {

class X11Connection;

// What the window list and the applications need to know of one top-level window, read
// from its properties. Other programs set these as they please: every field may be
// missing, and a property of the wrong type counts as missing.
struct ClientInfo {
    enum class Type { Normal, Desktop, Dock, Notification, Other };
    // _NET_WM_DESKTOP's value for a window on every desktop.
    static constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    // A window whose desktop does not exist (beyond the `desktops` there are) shows on
    // the current one whichever it is, as on every desktop.
    static bool onEveryDesktop(std::uint32_t desktop, std::optional<std::uint32_t> desktops) {
        return desktop == kAllDesktops || (desktops && desktop >= *desktops);
    }

    xcb_window_t window = XCB_WINDOW_NONE;
    bool exists = false;                // the window was still there when it was read
    std::optional<std::int32_t> pid{};  // _NET_WM_PID, as the client says it
    // The process of the connection that made the window, as the X server knows it
    // (X-Resource); absent when the server does not say (no such extension, a remote client).
    std::optional<std::int32_t> connectionPid{};
    std::optional<std::string> machine{};   // WM_CLIENT_MACHINE
    xcb_window_t leader = XCB_WINDOW_NONE;  // WM_CLIENT_LEADER
    std::optional<std::string> name{};      // _NET_WM_NAME (UTF-8), else WM_NAME
    std::string wmInstance{};
    std::string wmClass{};
    std::optional<std::string> applicationId{};  // _GTK_APPLICATION_ID
    std::optional<std::uint32_t> desktop{};
    Type type = Type::Normal;
    bool hidden = false;  // _NET_WM_STATE_HIDDEN (minimised, shaded away)
    bool sticky = false;
    bool above = false;
    std::optional<int> level{};   // the program's own windows say their level themselves
    bool viewable = false;        // mapped, with its parents
    PixelRect frame{};            // root pixels, the frame's decorations included
    std::uint32_t eventMask = 0;  // the events the reading connection asks of the window

    // Whether the window manager shows it while `currentDesktop` is shown, mapped or not: not
    // hidden, and on that desktop, on every desktop (or on one beyond the `desktops` there
    // are), or on none (a dock, an unmanaged window). A compositing manager may keep the other
    // windows mapped and only not draw them.
    bool shownOnDesktop(std::uint32_t currentDesktop,
                        std::optional<std::uint32_t> desktops = std::nullopt) const {
        if (hidden) return false;
        return sticky || !desktop || onEveryDesktop(*desktop, desktops) || *desktop == currentDesktop;
    }
};

// How much is read.
enum class ClientDetail {
    Identity,  // pids, machine, leader, class, application id (for grouping into applications)
    Full,      // everything
};

// Reads many windows at once: every request is sent first and the answers are taken
// together, one round trip for all. A window that vanished in between comes back with
// `exists` false.
std::vector<ClientInfo> readClients(X11Connection& connection, const std::vector<xcb_window_t>& windows,
                                    ClientDetail detail);

// The atoms the readers of a client's properties compare with, as the connection has them.
struct ClientAtoms {
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE, sticky = XCB_ATOM_NONE, above = XCB_ATOM_NONE;  // states
    xcb_atom_t desktopType = XCB_ATOM_NONE, dockType = XCB_ATOM_NONE, notificationType = XCB_ATOM_NONE,
               normalType = XCB_ATOM_NONE, dialogType = XCB_ATOM_NONE;
    // Interns them (one round trip the first time).
    static ClientAtoms of(X11Connection& connection);
};

// What a window's properties say, as the server answered for them: each reply may be of any
// type, format and length, as the client set it (absent ones: not set, or not asked for).
struct ClientProperties {
    Property pid, machine, leader, wmClass, applicationId;         // the identity
    Property netName, name, desktop, state, type, extents, level;  // the rest
};

// Fills in what the properties give of `info`: the identity, and with `detail` Full the rest
// but for the window's state and place on the server. A value of the wrong type, format or
// range is left out.
void readClientProperties(ClientInfo& info, const ClientProperties& properties, const ClientAtoms& atoms,
                          ClientDetail detail);

// The decorations around a client, from _NET_FRAME_EXTENTS (each side within 2^14 pixels);
// none when the property says nothing of use.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents frameExtentsFrom(const Property& extents);

// The process that holds a client's connection, from X-Resource's QueryClientIds reply as
// the server sent it (32 bytes, then `length` 4-byte units); absent when it names none. An id
// that claims more bytes than the reply holds ends the reading.
std::optional<std::int32_t> connectionPidFrom(const xcb_res_query_client_ids_reply_t& reply);

// Whether the server says which process holds a client's connection (X-Resource).
bool serverKnowsClientPids(X11Connection& connection);
// The process of the connection that made a window; absent when the server does not say.
std::optional<std::int32_t> connectionPidOf(X11Connection& connection, xcb_window_t window);

// The two strings of WM_CLASS (instance, class) from the property's bytes.
std::pair<std::string, std::string> splitClass(const std::string& bytes);

// The name of the property in which the program's own windows give their level.
inline constexpr const char* kLevelProperty = "_VANTOREL_WINDOW_LEVEL";

}  // namespace platform::x11
