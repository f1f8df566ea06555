#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/x11/desktop/x11_application_key.h"
#include "platform/x11/desktop/x11_client_info.h"
#include "platform/x11/desktop/x11_running_application.h"
#include "platform/xdg/xdg_desktop_entries.h"

namespace platform::x11 {

class X11Connection;

// The running applications of the X desktop: the managed client windows (_NET_CLIENT_LIST;
// where the window manager keeps none, the clients in the server's tree, readClientStacking)
// grouped as ApplicationKey says, a window's key read once, when it is first listed. An
// application's identifier is its process id where one is known; otherwise (a remote client,
// a client known only by its leader or class) a stand-in that is no process id: at least
// kFirstStandIn, beyond the largest process id the system hands out, and never the
// program's own. An application's name is its desktop entry's Name (the entry found through
// _GTK_APPLICATION_ID or WM_CLASS in the XDG data folders), else its WM_CLASS class; its
// bundle identifier is that entry's id; its identity is taken from the first window seen.
// An application ends when its last window leaves the client list. The front application
// is the one that owns the active window (_NET_ACTIVE_WINDOW).
//
// What it knows is read again only after the root says the client list or the active
// window changed (without a client list, every time).
class X11Applications {
public:
    static constexpr std::int32_t kFirstStandIn = 1 << 30;

    X11Applications(X11Connection& connection, xdg::DesktopEntries entries = xdg::DesktopEntries{});
    ~X11Applications();
    X11Applications(const X11Applications&) = delete;
    X11Applications& operator=(const X11Applications&) = delete;

    RunningApplicationRef frontmost();
    // This process's application (never terminated while it runs), named as its windows
    // would be: by the desktop entry of its class, else the class (the program's name with
    // its first letter in capitals).
    RunningApplicationRef current();
    // The application of an identifier whose windows were seen; null when none was.
    std::shared_ptr<X11RunningApplication> application(std::int32_t id);
    // The application a window belongs to, made from the window's identity when new.
    std::shared_ptr<X11RunningApplication> applicationFor(const ClientInfo& client);

    // Reads the client list again when it changed; marks ended applications.
    void update();
    // The application's windows, most recently raised first (as the server stacks them).
    std::vector<xcb_window_t> windowsOf(std::int32_t id);
    // Sends the window manager an activation request for the application's most recent window.
    bool activate(std::int32_t id);
    // The largest _NET_WM_ICON of the application's windows, else its entry's icon, else the
    // icon theme's generic application icon, else the program's own.
    ImageRef iconOf(const X11RunningApplication& app);

    // Asks the window manager to activate a window (a _NET_ACTIVE_WINDOW message, as a
    // pager sends it, so that the window manager follows it), switching to its desktop first.
    static void requestActivation(X11Connection& connection, xcb_window_t window);
    // Asks the window manager to show another desktop.
    static void requestDesktop(X11Connection& connection, std::uint32_t desktop);
    // The largest icon of a _NET_WM_ICON value (width, height, then rows of ARGB); null
    // when the value holds no well-formed icon.
    static ImageRef largestIcon(const std::vector<std::uint32_t>& value);

private:
    void handleEvent(const xcb_generic_event_t& event);
    X11RunningApplication::Identity identityOf(const ClientInfo& client) const;
    std::shared_ptr<X11RunningApplication> applicationOf(const ApplicationKey& key, const ClientInfo& client);
    const ApplicationKey* keyOf(std::int32_t id) const;
    ImageRef genericIcon();

    X11Connection& connection_;
    xdg::DesktopEntries entries_;
    ProgramIdentity program_;
    std::uint64_t handler_ = 0;
    bool clientsDirty_ = true;
    bool frontDirty_ = true;
    std::int32_t nextStandIn_ = kFirstStandIn;
    std::map<xcb_window_t, ApplicationKey> windowKeys_;                      // the managed windows
    std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> apps_;  // all but the program's
    std::optional<ImageRef> genericIcon_;
    std::shared_ptr<X11RunningApplication> front_;
    std::shared_ptr<X11RunningApplication> current_;
};

}  // namespace platform::x11
