#pragma once

#include <memory>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_pointer.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "platform/x11/desktop/x11_spaces.h"
#include "platform/x11/desktop/x11_window_server.h"
#include "platform/x11/desktop/x11_workspace.h"

namespace platform::x11 {

// The desktop services of one X connection, made in the order they need each other: the
// screens, the pointer, the applications, the window list, the desktops and the workspace.
// The connection outlives them.
class X11DesktopServices {
public:
    explicit X11DesktopServices(X11Connection& connection,
                                xdg::DesktopEntries entries = xdg::DesktopEntries{})
        : connection_(connection),
          screens_(connection),
          pointer_(connection, screens_),
          applications_(connection, std::move(entries)),
          windowServer_(connection, screens_, applications_),
          spaces_(connection),
          workspace_(applications_, spaces_) {}

    X11Connection& connection() { return connection_; }
    X11ScreenList& screens() { return screens_; }
    X11Pointer& pointer() { return pointer_; }
    X11Applications& applications() { return applications_; }
    X11WindowServer& windowServer() { return windowServer_; }
    X11Spaces& spaces() { return spaces_; }
    X11Workspace& workspace() { return workspace_; }

private:
    X11Connection& connection_;
    X11ScreenList screens_;
    X11Pointer pointer_;
    X11Applications applications_;
    X11WindowServer windowServer_;
    X11Spaces spaces_;
    X11Workspace workspace_;
};

}  // namespace platform::x11
