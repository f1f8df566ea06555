/*
 * Builds the list of what can be captured: one display for each monitor of the capture context,
 * and one application per process. The program comes first, then each process that owns a window
 * of the window manager's client list, in that list's order. The client windows are read together
 * and matched to the desktop's applications through the context.
 */
#include "platform/x11/capture/x11_shareable_content.h"

#include <unistd.h>

#include <cmath>
#include <set>

#include "platform/x11/capture/x11_capture_context.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_property.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_client_info.h"

namespace platform::x11 {

namespace {

constexpr const char* kProgramName = "Vantorel";

std::vector<ShareableDisplay> displays(X11CaptureContext& context) {
    std::vector<ShareableDisplay> out;
    for (const CaptureMonitor& m : context.monitors())
        out.push_back(ShareableDisplay{m.displayID, static_cast<int>(std::lround(m.frame.width())),
                                       static_cast<int>(std::lround(m.frame.height())), m.frame});
    return out;
}

std::vector<ShareableApplication> applications(X11CaptureContext& context) {
    X11Connection& connection = context.connection();
    std::vector<ShareableApplication> out;
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    out.push_back(ShareableApplication{context.ownBundleIdentifier(), kProgramName, self});

    // One entry for each application with a managed window, in the client list's order.
    const auto clients = readProperty(connection, connection.root(), connection.atom("_NET_CLIENT_LIST"))
                             .values(XCB_ATOM_WINDOW)
                             .value_or(std::vector<std::uint32_t>{});
    // Seeded with this process's id, so the program's own managed windows do not list it again;
    // any later window of a process already listed is skipped too.
    std::set<std::int32_t> seen{self};
    const std::vector<xcb_window_t> windows(clients.begin(), clients.end());
    for (const ClientInfo& client : readClients(connection, windows, ClientDetail::Identity)) {
        // Windows gone since the list was read are skipped, and so are windows that no application
        // is found for.
        if (!client.exists) continue;
        const auto app = context.applications().applicationFor(client);
        if (!app || !seen.insert(app->processIdentifier()).second) continue;
        out.push_back(ShareableApplication{app->bundleIdentifier().value_or(std::string()),
                                           app->localizedName().value_or(std::string()),
                                           app->processIdentifier()});
    }
    return out;
}

}  // namespace

ShareableContent queryShareableContent(X11CaptureContext& context) {
    ShareableContent content;
    content.displays = displays(context);
    content.applications = applications(context);
    return content;
}

}  // namespace platform::x11
