// The desktop part of a test session: which programs each desktop runs, how it is started,
// when it is ready, and the EWMH requests a pager sends.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_process.h"
#include "tests/platform/x11/x11_session.h"

namespace vantorel::testing {

namespace {

using platform::x11::XcbPtr;

// The checkout's configuration of the desktops (tests/platform/x11/desktops).
const std::filesystem::path kConfigurations = VANTOREL_X11_DESKTOPS_DIR;

// The source of a request that a pager sends in the name of the user.
constexpr std::uint32_t kFromAPager = 2;

// A desktop's panel, tray host and window manager take longer to come up than a client.
constexpr std::chrono::seconds kDesktopLimit{30};

struct DesktopFacts {
    Desktop desktop;
    const char* name;
    std::vector<const char*> programs;  // besides the server and the tools
    bool tray;
    bool strut;     // the panel shrinks the work area
    bool desktops;  // two desktops or more (_NET_NUMBER_OF_DESKTOPS)
    bool suites;    // the desktop suites (DesktopSuite) run on it
};

const std::vector<DesktopFacts>& facts() {
    static const std::vector<DesktopFacts> all{
        {Desktop::Openbox, "openbox", {"openbox"}, false, false, true, true},
        {Desktop::OpenboxTrayer, "openbox_trayer", {"openbox", "trayer"}, true, false, true, true},
        {Desktop::OpenboxTint2, "openbox_tint2", {"openbox", "tint2"}, true, true, true, true},
        {Desktop::I3, "i3", {"i3", "i3bar", "i3-msg"}, true, false, true, true},
        {Desktop::Xfce, "xfce", {"xfwm4", "xfce4-panel", "dbus-daemon"}, true, true, true, true},
        {Desktop::IceWM, "icewm", {"icewm"}, true, true, true, true},
        {Desktop::Dwm, "dwm", {"dwm"}, false, false, false, false},
        {Desktop::Jwm, "jwm", {"jwm"}, true, true, true, false},
    };
    return all;
}

const DesktopFacts& factsOf(Desktop desktop) {
    for (const auto& f : facts())
        if (f.desktop == desktop) return f;
    throw std::logic_error("a desktop without facts");
}

}  // namespace

std::optional<std::string> X11Session::missingProgram() { return missingProgram(Desktop::Openbox); }

std::optional<std::string> X11Session::missingProgram(Desktop desktop) {
    for (const char* name : {"Xvfb", "xterm", "xdotool", "xrandr", "xprop"})
        if (!findProgram(name)) return std::string(name);
    for (const char* name : factsOf(desktop).programs)
        if (!findProgram(name)) return std::string(name);
    return std::nullopt;
}

const std::vector<Desktop>& X11Session::trayDesktops() {
    static const std::vector<Desktop> desktops = [] {
        std::vector<Desktop> out;
        for (const auto& f : facts())
            if (f.tray && f.suites) out.push_back(f.desktop);
        return out;
    }();
    return desktops;
}

std::string X11Session::nameOf(Desktop desktop) { return factsOf(desktop).name; }

// The desktop's processes get a home and configuration of their own, so that neither the
// user's files nor the tests' reach them, and what they write (xfconf saves its channels on
// the way out) lands in a folder that goes with the session. The bus is there for the
// desktop that needs one; without it, nothing on the display starts one of its own.
std::vector<std::string> X11Session::desktopEnvironment() const {
    std::vector<std::string> env{"HOME=" + desktopFolder_,
                                 "XDG_CONFIG_HOME=" + desktopFolder_ + "/config",
                                 "XDG_CACHE_HOME=" + desktopFolder_ + "/cache",
                                 "XDG_DATA_HOME=" + desktopFolder_ + "/data",
                                 "XDG_RUNTIME_DIR=" + desktopFolder_ + "/run",
                                 "NO_AT_BRIDGE=1"};
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    return env;
}

void X11Session::startDesktop(Desktop desktop) {
    desktop_ = desktop;
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder for the desktop");
    desktopFolder_ = pattern;
    const std::filesystem::path folder = desktopFolder_;
    for (const char* sub : {"config", "cache", "data", "run"})
        std::filesystem::create_directory(folder / sub);
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    if (desktop == Desktop::Xfce)
        std::filesystem::copy(kConfigurations / "xfce", folder / "config",
                              std::filesystem::copy_options::recursive);

    startWindowManager(desktop);
    waitUntilManaging(factsOf(desktop).name);
    startPanel(desktop);
    const std::string name = factsOf(desktop).name;
    if (factsOf(desktop).tray && waitForTray(kDesktopLimit) == XCB_WINDOW_NONE)
        throw std::runtime_error(name + " on " + display_ + ": nobody owns the tray selection");
    if (factsOf(desktop).strut && !waitFor(
                                      [&] {
                                          const auto area = workArea();
                                          return area && ((*area)[0] > 0 || (*area)[1] > 0 ||
                                                          (*area)[2] < probe_->screen().width_in_pixels ||
                                                          (*area)[3] < probe_->screen().height_in_pixels);
                                      },
                                      kDesktopLimit))
        throw std::runtime_error(name + " on " + display_ + ": the panel's strut is not in the work area");
    if (desktop == Desktop::I3) holdSecondWorkspace();
    if (factsOf(desktop).desktops && numberOfDesktops() < 2)
        throw std::runtime_error(name + " on " + display_ + ": fewer than two desktops");
}

void X11Session::startWindowManager(Desktop desktop) {
    std::vector<std::string> argv;
    switch (desktop) {
        case Desktop::Openbox:
        case Desktop::OpenboxTrayer:
        case Desktop::OpenboxTint2:
            argv = {"openbox", "--sm-disable"};
            break;
        case Desktop::I3:
            argv = {"i3", "-c", (kConfigurations / "i3.conf").string()};
            break;
        case Desktop::Xfce: {
            // xfwm4 and the panel keep their settings in xfconf, a service of the session bus:
            // a bus of the desktop's own, read from descriptor 3, in the desktop's process
            // list like the rest (xfconfd, which the bus starts, stays in its group).
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            desktopProcesses_.push_back(
                startProcess({.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                              .display = display_,
                              .environment = desktopEnvironment(),
                              .extraFd = fds[1]}));
            ::close(fds[1]);
            const std::string printed = readUntil(fds[0], kDesktopLimit, [](const std::string& t) {
                                            return t.find('\n') != std::string::npos;
                                        }).text;
            ::close(fds[0]);
            if (printed.find('\n') == std::string::npos)
                throw std::runtime_error("the session bus did not start");
            busAddress_ = printed.substr(0, printed.find('\n'));
            argv = {"xfwm4", "--compositor=off"};
            break;
        }
        case Desktop::IceWM:
            argv = {"icewm"};
            break;
        case Desktop::Dwm:
            argv = {"dwm"};
            break;
        case Desktop::Jwm:
            argv = {"jwm", "-f", (kConfigurations / "jwm.jwmrc").string()};
            break;
    }
    desktopProcesses_.push_back(
        startProcess({.argv = argv, .display = display_, .environment = desktopEnvironment()}));
}

void X11Session::startPanel(Desktop desktop) {
    std::vector<std::string> argv;
    switch (desktop) {
        case Desktop::OpenboxTrayer:
            argv = {"trayer",  "--edge",   "top", "--align",       "right", "--widthtype",
                    "request", "--height", "24",  "--SetDockType", "true"};
            break;
        case Desktop::OpenboxTint2:
            argv = {"tint2", "-c", (kConfigurations / "tint2-left.rc").string()};
            break;
        case Desktop::Xfce:
            argv = {"xfce4-panel"};
            break;
        case Desktop::Openbox:  // no panel
        case Desktop::I3:       // i3 starts i3bar from its configuration
        case Desktop::IceWM:    // the taskbar is IceWM's own
        case Desktop::Dwm:      // no tray; the bar is dwm's own
        case Desktop::Jwm:      // the tray is JWM's own
            return;
    }
    desktopProcesses_.push_back(
        startProcess({.argv = argv, .display = display_, .environment = desktopEnvironment()}));
}

void X11Session::waitUntilManaging(const char* name) {
    // Openbox sets its lists and its work area one after another at its start (dwm sets no
    // work area and no list while it has no client).
    const bool ready = waitFor(
        [&] {
            if (rootCardinals("_NET_SUPPORTING_WM_CHECK").empty()) return false;
            if (desktop_ != Desktop::Openbox && desktop_ != Desktop::OpenboxTrayer &&
                desktop_ != Desktop::OpenboxTint2)
                return true;
            return hasProperty(probe_->root(), "_NET_CLIENT_LIST") && !rootCardinals("_NET_WORKAREA").empty();
        },
        kDesktopLimit);
    if (!ready) throw std::runtime_error(std::string(name) + " did not start on " + display_);
    // The lists can be there before the window manager takes windows over: ready once it
    // manages one. A window mapped in between is never managed, so each try uses a new one.
    bool manages = false;
    for (std::chrono::milliseconds wait{200}; wait <= kLimit && !manages; wait *= 2) {
        xcb_connection_t* c = probe_->xcb();
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, probe_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, probe_->screen().root_visual, 0, nullptr);
        xcb_map_window(c, w);
        xcb_flush(c);
        manages = waitForListed(w, true, wait);
        xcb_destroy_window(c, w);
        xcb_flush(c);
        if (manages) waitForListed(w, false);
    }
    if (!manages) throw std::runtime_error(std::string(name) + " on " + display_ + " manages no window");
}

// i3 keeps a workspace only while it is shown or holds a window, so at rest it has one
// desktop. A placeholder of i3's own (a container waiting for a window that never comes, as
// i3 restores saved layouts with) keeps workspace "2" as desktop 1; it is a client without
// class or pid in _NET_CLIENT_LIST, on desktop 1.
void X11Session::holdSecondWorkspace() {
    const std::string layout = desktopFolder_ + "/second-workspace.json";
    std::ofstream(layout) << R"({"swallows": [{"class": "^vantorel-tests-no-such-window$"}]})" << '\n';
    if (!run({"i3-msg", "workspace 2; append_layout " + layout + "; workspace 1"}))
        throw std::runtime_error("i3 on " + display_ + " did not take the second workspace");
    if (!waitFor([&] { return numberOfDesktops() >= 2 && currentDesktop() == 0; }))
        throw std::runtime_error("i3 on " + display_ + " keeps no second workspace");
}

void X11Session::endDesktop() {
    for (auto it = desktopProcesses_.rbegin(); it != desktopProcesses_.rend(); ++it) endProcess(*it);
    desktopProcesses_.clear();
    busAddress_.clear();
    if (!desktopFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(std::exchange(desktopFolder_, std::string()), ignored);
    }
}

xcb_window_t X11Session::trayOwner() {
    xcb_connection_t* c = probe_->xcb();
    XcbPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, probe_->atom("_NET_SYSTEM_TRAY_S0")), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_window_t X11Session::waitForTray(std::chrono::milliseconds limit) {
    xcb_window_t owner = XCB_WINDOW_NONE;
    waitFor([&] { return (owner = trayOwner()) != XCB_WINDOW_NONE; }, limit);
    return owner;
}

std::optional<std::vector<std::uint32_t>> X11Session::workArea() {
    const auto all = rootCardinals("_NET_WORKAREA");
    const std::size_t at = std::size_t(currentDesktop()) * 4;
    if (all.size() < at + 4) return std::nullopt;
    return std::vector<std::uint32_t>(all.begin() + long(at), all.begin() + long(at) + 4);
}

std::uint32_t X11Session::currentDesktop() {
    const auto v = rootCardinals("_NET_CURRENT_DESKTOP");
    return v.empty() ? ~0u : v[0];
}

std::uint32_t X11Session::numberOfDesktops() {
    const auto v = rootCardinals("_NET_NUMBER_OF_DESKTOPS");
    return v.empty() ? 0 : v[0];
}

void X11Session::sendToRoot(const char* message, xcb_window_t window, std::array<std::uint32_t, 2> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = probe_->atom(message);
    event.data.data32[0] = data[0];
    event.data.data32[1] = data[1];
    xcb_send_event(probe_->xcb(), 0, probe_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(probe_->xcb());
}

bool X11Session::switchToDesktop(std::uint32_t n) {
    sendToRoot("_NET_CURRENT_DESKTOP", probe_->root(), {n, XCB_CURRENT_TIME});
    return waitFor([&] { return currentDesktop() == n; });
}

bool X11Session::showFirstDesktop() {
    // A window manager without EWMH desktops (dwm) shows its one all the time.
    if (desktop_ && !factsOf(*desktop_).desktops) return true;
    if (desktop_ == Desktop::I3 && !run({"i3-msg", "workspace 1"})) return false;
    return switchToDesktop(0);
}

bool X11Session::moveToDesktop(xcb_window_t window, std::uint32_t n) {
    sendToRoot("_NET_WM_DESKTOP", window, {n, kFromAPager});
    return waitForDesktopOf(window, n);
}

bool X11Session::waitForDesktopOf(xcb_window_t window, std::uint32_t n, std::chrono::milliseconds limit) {
    return waitFor(
        [&] {
            const auto v = cardinals(window, "_NET_WM_DESKTOP");
            return !v.empty() && v[0] == n;
        },
        limit);
}

xcb_window_t X11Session::activeWindow() {
    const auto v = rootCardinals("_NET_ACTIVE_WINDOW");
    return v.empty() ? xcb_window_t{XCB_WINDOW_NONE} : v[0];
}

bool X11Session::waitForActive(xcb_window_t window, std::chrono::milliseconds limit) {
    return waitFor([&] { return activeWindow() == window; }, limit);
}

}  // namespace vantorel::testing
