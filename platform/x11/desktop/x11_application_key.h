#pragma once

#include <xcb/xcb.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/x11/desktop/x11_client_info.h"

namespace platform::x11 {

// Who this program is on the X server: its process id, that process as the server knows it
// (X-Resource; another pid namespace than the program's gives another number), and the host
// it runs on (as clients name it in WM_CLIENT_MACHINE).
struct ProgramIdentity {
    std::int32_t pid = 0;
    std::optional<std::int32_t> serverPid{};
    std::string host{};

    // This process, asked of the server over `connection`.
    static ProgramIdentity of(X11Connection& connection);
};

// What the windows of one application have in common. In order of trust: the process of the
// window's connection as the server reports it; the _NET_WM_PID the client states, only when
// its WM_CLIENT_MACHINE is this host (a pid of another host, or of a sandbox's own pid
// namespace as the server does not see it, names some other process here); the client leader
// (WM_CLIENT_LEADER) of the client's windows; WM_CLASS on its machine; the window alone.
struct ApplicationKey {
    enum class Kind { Program, Process, Leader, Class, Window };
    Kind kind = Kind::Window;
    std::int64_t number = 0;  // the process, the leader or the window
    std::string text{};       // the machine and the class

    auto operator<=>(const ApplicationKey&) const = default;
};

ApplicationKey applicationKeyOf(const ClientInfo& client, const ProgramIdentity& program);

// Whether WM_CLIENT_MACHINE names this host (host names compare without case).
bool sameHost(const std::string& machine, const std::string& host);

}  // namespace platform::x11
