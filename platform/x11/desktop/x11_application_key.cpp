/*
 * Identifies this program (its pid, the pid the server gives for its connection, its host name)
 * and sorts other clients' windows into application keys. The key is chosen in order: by
 * connection pid, then by a pid stated on the same host, then by leader window, class and
 * instance, and last by the window itself.
 */
#include "platform/x11/desktop/x11_application_key.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/x11/connection/x11_connection.h"

namespace platform::x11 {

ProgramIdentity ProgramIdentity::of(X11Connection& connection) {
    ProgramIdentity self;
    self.pid = static_cast<std::int32_t>(::getpid());
    // Any id of the connection's range names the connection, made or not.
    self.serverPid = connectionPidOf(connection, xcb_get_setup(connection.xcb())->resource_id_base);
    char host[256] = {};
    // Passing one byte less than the buffer keeps a closing zero even when the name is cut short.
    if (::gethostname(host, sizeof host - 1) == 0) self.host = host;
    return self;
}

bool sameHost(const std::string& machine, const std::string& host) {
    // An empty host never matches. The names must be of equal length and match with case ignored.
    return !host.empty() &&
           std::equal(machine.begin(), machine.end(), host.begin(), host.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

ApplicationKey applicationKeyOf(const ClientInfo& client, const ProgramIdentity& program) {
    using Kind = ApplicationKey::Kind;
    if (client.connectionPid) {
        if (program.serverPid && *client.connectionPid == *program.serverPid) return {Kind::Program};
        return {Kind::Process, *client.connectionPid};
    }
    // A stated pid counts only together with a machine name that is this host, since pids on other
    // hosts may repeat.
    if (client.pid && client.machine && sameHost(*client.machine, program.host)) {
        if (*client.pid == program.pid) return {Kind::Program};
        return {Kind::Process, *client.pid};
    }
    const std::string machine = client.machine.value_or("");
    if (client.leader != XCB_WINDOW_NONE) return {Kind::Leader, client.leader};
    if (!client.wmClass.empty() || !client.wmInstance.empty())
        return {Kind::Class, 0, machine + '\n' + client.wmInstance + '\n' + client.wmClass};
    return {Kind::Window, client.window};
}

}  // namespace platform::x11
