// The program's marks of the desktops: windows without area that are never mapped. A window
// manager only takes on a window that is mapped, so none of them is ever framed, shown,
// listed by a taskbar or given the focus; the program finds each in the window list on its
// own desktop, and bringing one forward asks the window manager for that desktop
// (_NET_CURRENT_DESKTOP).
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "platform/x11/windows/x11_window_system.h"

namespace platform::x11 {

bool X11WindowSystem::marksADesktop(const Window& w) {
    return w.frame().width() <= 0 || w.frame().height() <= 0;
}

void X11WindowSystem::syncMark(Record& r) {
    // A window that lost its area while it was shown leaves the screen.
    if (r.mapped) unmapRecord(r);
    settleDesktop(r);
    r.mark = true;
    if ((r.raise && active_) || r.focus) showDesktopOf(r);
    r.raise = r.lower = r.focus = false;
}

std::vector<ClientInfo> X11WindowSystem::desktopMarks() const {
    std::vector<ClientInfo> out;
    for (const auto& [id, r] : records_) {
        if (!r.mark) continue;
        ClientInfo mark;
        mark.window = id;
        mark.exists = true;
        mark.viewable = true;
        mark.pid = static_cast<std::int32_t>(getpid());
        mark.name = r.window->title();
        std::tie(mark.wmInstance, mark.wmClass) = splitClass(std::string(kWindowClass, sizeof kWindowClass));
        mark.desktop = r.desktop;
        mark.level = std::max(r.window->level(), 0);
        mark.frame = pixelsOf(*r.window);
        out.push_back(std::move(mark));
    }
    return out;
}

}  // namespace platform::x11
