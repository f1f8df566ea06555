/*
 * Gathers what the X server offers for capture: the monitors from the capture context, and the
 * applications behind the window manager's client list. Each display's global frame is computed
 * against the monitor with id 1, or against the monitor itself when no monitor has that id.
 * Applications are found by asking every listed window for its _NET_WM_PID and WM_CLASS in one
 * batch. One entry is kept per process, with the program itself first.
 */
#include "platform/x11/x11_shareable_content.h"

#include <unistd.h>

#include <cmath>
#include <set>

#include "platform/x11/x11_capture_context.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

namespace {

constexpr const char* kProgramName = "Vantorel";

std::vector<ShareableDisplay> displays(X11CaptureContext& context) {
    const auto monitors = context.monitors();
    std::vector<ShareableDisplay> out;
    const X11Monitor* main = nullptr;
    for (const auto& [id, m] : monitors)
        if (id == 1) main = &m;
    for (const auto& [id, m] : monitors)
        out.push_back(ShareableDisplay{id, m.width, m.height, globalFrame(m, main ? *main : m)});
    return out;
}

std::vector<ShareableApplication> applications(X11CaptureContext& context) {
    X11Connection& connection = context.connection();
    xcb_connection_t* c = connection.xcb();
    std::vector<ShareableApplication> out;
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    out.push_back(ShareableApplication{context.ownBundleIdentifier(), kProgramName, self});

    // At most 1 << 16 32-bit items are read, so a longer list is cut short. A missing reply or
    // another format leaves only the program's own entry.
    XcbPtr<xcb_get_property_reply_t> list(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, connection.root(), connection.atom("_NET_CLIENT_LIST"),
                                                XCB_ATOM_WINDOW, 0, 1 << 16),
                               nullptr));
    if (!list || list->format != 32) return out;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes, and each 32-bit window id takes four of them.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    const xcb_atom_t pidAtom = connection.atom("_NET_WM_PID");
    // Both requests for every window are sent before any reply is read, so the whole list costs
    // about one round trip rather than two per window.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (int i = 0; i < count; ++i)
        cookies.emplace_back(xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                             xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
    // Seeded with the program's own pid, so its windows add no second entry. For any other
    // process, its first listed window names it.
    std::set<std::int32_t> seen{self};
    for (auto& [pidCookie, classCookie] : cookies) {
        XcbPtr<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidCookie, nullptr));
        XcbPtr<xcb_get_property_reply_t> cls(xcb_get_property_reply(c, classCookie, nullptr));
        // A window without a readable 32-bit pid is skipped, whatever its class.
        if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4) continue;
        const auto processID =
            static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
        if (!seen.insert(processID).second) continue;
        // WM_CLASS holds the instance name and the class, each ended by a zero byte.
        std::string className;
        if (cls && cls->format == 8) {
            const std::string both(static_cast<const char*>(xcb_get_property_value(cls.get())),
                                   std::size_t(xcb_get_property_value_length(cls.get())));
            const std::size_t end = both.find('\0');
            // With "xterm\0XTerm\0", end is 5 and the next zero is at 11, so substr(6, 5) gives
            // "XTerm". Without any zero the class stays empty.
            if (end != std::string::npos)
                className = both.substr(end + 1, both.find('\0', end + 1) - end - 1);
        }
        // The class serves as both bundle identifier and name. It is empty when WM_CLASS is
        // missing or not 8-bit.
        out.push_back(ShareableApplication{className, className, processID});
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
