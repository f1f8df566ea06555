#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"

namespace vantorel::testing {

// The desktops the tests run on: a window manager and, but for plain Openbox, the panel or
// tray host that comes with it.
enum class Desktop {
    Openbox,        // Openbox alone: no tray, no panel
    OpenboxTrayer,  // Openbox with trayer at the top right (no strut)
    OpenboxTint2,   // Openbox with tint2 as a panel along the left edge (a strut)
    I3,             // i3 with i3bar at the bottom (its tray; i3 sets no work area)
    Xfce,           // xfwm4 with xfce4-panel at the bottom (its systray plugin; a strut)
    IceWM,          // IceWM with its taskbar at the bottom (its tray; a strut)
    // Desktops that only some suites run on (not in trayDesktops()):
    Dwm,  // dwm alone: its own bar at the top, no tray, no EWMH desktops, no stacking list
    Jwm,  // JWM with its tray at the bottom (a strut); its stacking list is top first
};

// A real X desktop for one test suite: an Xvfb server on a display number it picks itself
// (-displayfd), a desktop on it (Openbox by default), and the X clients a test starts.
// Everything it started ends when it goes, also when a test fails; a process that outlives
// the test process by accident is ended by the system (the children ask for a signal when
// their parent dies, and what a desktop starts besides ends with the server or the bus).
class X11Session {
public:
    struct Options {
        int width = 3360;
        int height = 1080;
        int depth = 24;  // of the screen
        // Without one, the server runs bare (`desktop` is then not started).
        bool windowManager = true;
        Desktop desktop = Desktop::Openbox;
        // More arguments for Xvfb ("-extension", "Composite" starts it without one).
        std::vector<std::string> serverArguments{};
    };
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLimit{10'000};

    // The first program the session needs that is not installed, if any: the tests skip
    // then (scripts/deps.sh installs them all).
    static std::optional<std::string> missingProgram();
    // The first program a desktop needs (the server and the tools included) that is not
    // installed, if any.
    static std::optional<std::string> missingProgram(Desktop desktop);
    // Whether a program a single suite needs besides those (a tray host, xclip) is installed.
    static bool installed(const std::string& program);

    // The desktops with a system tray that the desktop suites run on: every one but plain
    // Openbox, dwm and JWM.
    static const std::vector<Desktop>& trayDesktops();
    // A short lower-case name, usable in test names: "openbox", "openbox_trayer",
    // "openbox_tint2", "i3", "xfce", "icewm", "dwm", "jwm".
    static std::string nameOf(Desktop desktop);

    // Starts the server (and the window manager) and waits until they are ready. Throws
    // std::runtime_error with the reason, after ending what it had started.
    explicit X11Session(Options options);
    X11Session() : X11Session(Options{}) {}
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;
    ~X11Session();

    // Ends every process of the session now, the server last.
    void shutDown() { endAll(); }

    // ":N"
    const std::string& display() const { return display_; }
    // The desktop running, or none with `windowManager` false.
    std::optional<Desktop> desktop() const { return desktop_; }
    // The test's own connection, for looking and for making windows of its own.
    platform::x11::X11Connection& probe() { return *probe_; }

    // Starts a client on the display in a process group of its own, its standard output to
    // `out` (or nowhere); returns its pid. A program named with a '/' is not looked up in PATH.
    pid_t spawn(const std::vector<std::string>& argv, int out = -1);
    // A one-colour terminal with its class, instance name and title.
    pid_t xterm(const std::string& cls, const std::string& title, const std::string& colour,
                const std::string& geometry = "40x10+100+100");
    // Ends a client (and its group) and waits for it.
    void end(pid_t pid);
    // Runs a command on the display to its end; its standard output, or absent when it failed
    // or took longer than the limit.
    std::optional<std::string> run(const std::vector<std::string>& argv);

    // Polls `condition` every few milliseconds until it holds or the limit passes.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit);

    // The managed client windows of a process (from _NET_CLIENT_LIST and _NET_WM_PID).
    std::vector<xcb_window_t> windowsOf(pid_t pid);
    // Waits until the process has a managed window; the first one, or XCB_WINDOW_NONE.
    xcb_window_t waitForWindow(pid_t pid);
    // Waits until a managed window of that WM_CLASS class (not one of `besides`) is listed,
    // for clients that set no _NET_WM_PID; the window, or XCB_WINDOW_NONE.
    xcb_window_t waitForWindowOfClass(const std::string& cls, const std::vector<xcb_window_t>& besides = {});
    // Waits until the window manager lists the window in _NET_CLIENT_LIST (or, with
    // `listed` false, no longer lists it).
    bool waitForListed(xcb_window_t window, bool listed = true, std::chrono::milliseconds limit = kLimit);
    // The root's window property as 32-bit values (empty when absent).
    std::vector<std::uint32_t> rootCardinals(const char* name);
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name);
    bool hasProperty(xcb_window_t window, const char* name);

    // The owner of the screen's system tray selection (_NET_SYSTEM_TRAY_S0), or none.
    xcb_window_t trayOwner();
    // Waits until someone owns the tray selection; the owner, or none after the limit.
    xcb_window_t waitForTray(std::chrono::milliseconds limit = kLimit);
    // The work area of the current desktop (x, y, width, height from _NET_WORKAREA), or
    // absent when the window manager sets none.
    std::optional<std::vector<std::uint32_t>> workArea();

    // Desktops (the window manager's workspaces, counted from 0; ~0 when it sets none).
    std::uint32_t currentDesktop();
    std::uint32_t numberOfDesktops();
    // Asks the window manager for desktop `n` (the EWMH request, as a pager sends it) and
    // waits until _NET_CURRENT_DESKTOP says so.
    bool switchToDesktop(std::uint32_t n);
    // Back to the first desktop, also on i3, where a workspace with no window is gone once
    // it is left (desktop 0 is then another workspace): a test's clean start.
    bool showFirstDesktop();
    // Asks the window manager to move a client to desktop `n` and waits until its
    // _NET_WM_DESKTOP says so.
    bool moveToDesktop(xcb_window_t window, std::uint32_t n);
    // Waits until the client's _NET_WM_DESKTOP is `n`.
    bool waitForDesktopOf(xcb_window_t window, std::uint32_t n, std::chrono::milliseconds limit = kLimit);
    // The window manager's _NET_ACTIVE_WINDOW, or none.
    xcb_window_t activeWindow();
    // Waits until the window manager names `window` as the active one.
    bool waitForActive(xcb_window_t window, std::chrono::milliseconds limit = kLimit);

private:
    void startServer(const Options& options);
    void startDesktop(Desktop desktop);
    void startWindowManager(Desktop desktop);
    void startPanel(Desktop desktop);
    void waitUntilManaging(const char* name);
    void holdSecondWorkspace();
    std::vector<std::string> desktopEnvironment() const;
    void sendToRoot(const char* message, xcb_window_t window, std::array<std::uint32_t, 2> data);
    void endDesktop();
    void endAll();

    std::string display_;
    std::optional<Desktop> desktop_;
    pid_t server_ = -1;
    // What the desktop runs: the window manager first, then the panel and the bus.
    std::vector<pid_t> desktopProcesses_;
    // A folder of the desktop's own: its HOME and configuration (xfconf writes into it).
    std::string desktopFolder_;
    std::string busAddress_;
    std::vector<pid_t> clients_;
    std::unique_ptr<platform::x11::X11Connection> probe_;
};

}  // namespace vantorel::testing
