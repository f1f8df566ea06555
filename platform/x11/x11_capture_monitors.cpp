/*
 * Reads the active RandR monitors and gives them display ids that stay stable across queries. It
 * also converts a monitor's root-pixel rectangle to global coordinates with a bottom-left origin.
 * The output of queryMonitors feeds X11MonitorIds::assign, and the map inside assign carries ids
 * from one call to the next.
 */
#include "platform/x11/x11_capture_monitors.h"

#include <xcb/randr.h>

#include <algorithm>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_reply.h"

namespace platform::x11 {

std::vector<X11Monitor> queryMonitors(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    std::vector<X11Monitor> out;
    // The final 1 asks for active monitors only. On a failed reply the list stays empty and
    // checkConnection is called.
    XcbPtr<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
    if (!reply) {
        connection.checkConnection();
        return out;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        // Zero-sized monitors are dropped, so they get neither an id nor a frame.
        if (m.width == 0 || m.height == 0) continue;
        out.push_back(X11Monitor{m.name, m.primary != 0, m.x, m.y, m.width, m.height});
    }
    return out;
}

std::vector<std::uint32_t> X11MonitorIds::assign(const std::vector<X11Monitor>& monitors) {
    std::vector<std::uint32_t> out(monitors.size(), 0);
    if (monitors.empty()) {
        ids_.clear();
        return out;
    }
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    // When no monitor is primary, the first one listed is main.
    const std::size_t main = primary != monitors.end() ? std::size_t(primary - monitors.begin()) : 0;

    std::map<xcb_atom_t, std::uint32_t> kept;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (i == main) continue;
        const auto it = ids_.find(monitors[i].name);
        // A non-main monitor keeps its remembered id only if that id is not 1. A monitor that was
        // main before therefore gets a fresh number.
        if (it != ids_.end() && it->second != 1) kept[monitors[i].name] = it->second;
    }
    std::uint32_t next = 2;
    // New ids start above the highest kept id. With kept {A:2, C:5}, next is 6, so a new monitor
    // gets 6 even though 3 is free.
    for (const auto& [name, id] : kept) next = std::max(next, id + 1);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (i == main) {
            out[i] = 1;
            continue;
        }
        const auto it = kept.find(monitors[i].name);
        out[i] = it != kept.end() ? it->second : kept[monitors[i].name] = next++;
    }
    // The main monitor is stored with 1. If it later stops being main, the check above discards
    // that 1.
    kept[monitors[main].name] = 1;
    ids_ = std::move(kept);
    return out;
}

Rect globalFrame(const X11Monitor& monitor, const X11Monitor& main) {
    // Flips y about the main monitor's bottom edge. With main at y 0, height 1080, a monitor at y
    // 1080, height 1024 gets y (0+1080)-(1080+1024) = -1024, which places it below main.
    return Rect{double(monitor.x - main.x), double((main.y + main.height) - (monitor.y + monitor.height)),
                double(monitor.width), double(monitor.height)};
}

}  // namespace platform::x11
