#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace vantorel::testing {

// A real X desktop for one test suite: an Xvfb server on a display number it picks itself
// (-displayfd), Openbox on it, and the X clients a test starts. Everything it started ends
// when it goes, also when a test fails; a process that outlives the test process by accident
// is ended by the system (the children ask for a signal when their parent dies).
class X11Session {
public:
    struct Options {
        int width = 3360;
        int height = 1080;
        bool windowManager = true;
        // More arguments for Xvfb ("-extension", "Composite" starts it without one).
        std::vector<std::string> serverArguments{};
    };
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLimit{10'000};

    // The first program the session needs that is not installed, if any: the tests skip
    // then (scripts/deps.sh installs them all).
    static std::optional<std::string> missingProgram();
    // Whether a program a single suite needs besides those (a tray host, xclip) is installed.
    static bool installed(const std::string& program);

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
    // Waits until the window manager lists the window in _NET_CLIENT_LIST (or, with
    // `listed` false, no longer lists it).
    bool waitForListed(xcb_window_t window, bool listed = true, std::chrono::milliseconds limit = kLimit);
    // The root's window property as 32-bit values (empty when absent).
    std::vector<std::uint32_t> rootCardinals(const char* name);
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name);
    bool hasProperty(xcb_window_t window, const char* name);

private:
    void startServer(const Options& options);
    void endAll();

    std::string display_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::vector<pid_t> clients_;
    std::unique_ptr<platform::x11::X11Connection> probe_;
};

}  // namespace vantorel::testing
