/*
 * Runs one Xvfb server for a test suite, finds its display number through a pipe, opens the probe
 * connection on it and, when asked, starts a desktop. Each client it spawns is recorded so that
 * endAll can end the clients newest first, then drop the probe, the desktop and finally the
 * server. The remaining helpers run commands to their end, poll conditions, and read EWMH and
 * ICCCM properties through the probe connection.
 */
#include "tests/platform/x11/x11_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_process.h"

namespace vantorel::testing {

namespace {

using platform::x11::XcbPtr;

}  // namespace

bool X11Session::installed(const std::string& program) { return findProgram(program).has_value(); }

X11Session::X11Session(Options options) {
    // If any step fails, endAll ends whatever had already started before the exception is
    // rethrown, because the destructor of a half-built object never runs.
    try {
        startServer(options);
        probe_ = std::make_unique<platform::x11::X11Connection>(display_.c_str());
        probe_->setLostHandler([](const std::string&) {});
        if (options.windowManager) startDesktop(options.desktop);
    } catch (...) {
        endAll();
        throw;
    }
}

X11Session::~X11Session() { endAll(); }

void X11Session::startServer(const Options& options) {
    int fds[2];
    // With -displayfd, Xvfb writes the display number it picked, followed by a newline, to that
    // descriptor. The pipe's write end goes to the server as its extra descriptor.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                               std::to_string(options.depth);
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                  screen, "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), options.serverArguments.begin(), options.serverArguments.end());
    server_ = startProcess({.argv = argv, .display = "", .extraFd = fds[1]});
    ::close(fds[1]);
    const std::string number = readUntil(fds[0], kLimit, [](const std::string& text) {
                                   return text.find('\n') != std::string::npos;
                               }).text;
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not report its display");
    // Only the text before the first newline counts, so "1\n" becomes ":1".
    display_ = ":" + number.substr(0, number.find('\n'));
}

void X11Session::endAll() {
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) endProcess(*it);
    clients_.clear();
    probe_.reset();
    endDesktop();
    // std::exchange leaves -1 in server_, so a second endAll, from shutDown and then the
    // destructor, is not handed the old pid again.
    endProcess(std::exchange(server_, -1));
}

pid_t X11Session::spawn(const std::vector<std::string>& argv, int out) {
    const pid_t pid = startProcess({.argv = argv, .display = display_, .out = out});
    clients_.push_back(pid);
    return pid;
}

pid_t X11Session::xterm(const std::string& cls, const std::string& title, const std::string& colour,
                        const std::string& geometry) {
    std::string name = cls;
    // The instance name is the class in lower case, so "StackRed" gives "stackred".
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return spawn({"xterm", "-class", cls, "-name", name, "-T", title, "-bg", colour, "-geometry", geometry});
}

void X11Session::end(pid_t pid) {
    endProcess(pid);
    // The pid is removed so that endAll does not try to end it a second time.
    std::erase(clients_, pid);
}

std::optional<std::string> X11Session::run(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = startProcess({.argv = argv, .display = display_, .out = fds[1]});
    ::close(fds[1]);
    ReadText out = readUntil(fds[0], kLimit);
    ::close(fds[0]);
    // The output stays open when the command outlives kLimit, or keeps the pipe open through a
    // child. The command is then ended, and counts as failed even if it produced output.
    if (!out.closed) {
        endProcess(pid);
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A command killed by a signal, or one that exits with a nonzero status, gives no output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::move(out.text);
}

// The condition is checked before the deadline, so it is evaluated at least once even with a zero
// limit. One final check can also follow just after the deadline passes.
bool X11Session::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::uint32_t> X11Session::cardinals(xcb_window_t window, const char* name) {
    xcb_connection_t* c = probe_->xcb();
    const xcb_atom_t atom = probe_->atom(name);
    XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_ANY, 0, 1 << 16), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

bool X11Session::hasProperty(xcb_window_t window, const char* name) {
    xcb_connection_t* c = probe_->xcb();
    // A length of 0 fetches no data, but the reply's type is still XCB_ATOM_NONE exactly when the
    // property is absent.
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, probe_->atom(name), XCB_ATOM_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

std::vector<std::uint32_t> X11Session::rootCardinals(const char* name) {
    return cardinals(probe_->root(), name);
}

std::vector<xcb_window_t> X11Session::windowsOf(pid_t pid) {
    std::vector<xcb_window_t> out;
    for (const std::uint32_t w : rootCardinals("_NET_CLIENT_LIST")) {
        const auto pids = cardinals(w, "_NET_WM_PID");
        // Only the first _NET_WM_PID value is compared with the pid.
        if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid) out.push_back(w);
    }
    return out;
}

bool X11Session::waitForListed(xcb_window_t window, bool listed, std::chrono::milliseconds limit) {
    return waitFor(
        [&] {
            const auto clients = rootCardinals("_NET_CLIENT_LIST");
            return (std::find(clients.begin(), clients.end(), window) != clients.end()) == listed;
        },
        limit);
}

xcb_window_t X11Session::waitForWindow(pid_t pid) {
    xcb_window_t found = XCB_WINDOW_NONE;
    waitFor([&] {
        const auto windows = windowsOf(pid);
        if (windows.empty()) return false;
        // The first match in _NET_CLIENT_LIST order is taken. If the wait times out, found stays
        // XCB_WINDOW_NONE.
        found = windows.front();
        return true;
    });
    return found;
}

xcb_window_t X11Session::waitForWindowOfClass(const std::string& cls,
                                              const std::vector<xcb_window_t>& besides) {
    xcb_window_t found = XCB_WINDOW_NONE;
    xcb_connection_t* c = probe_->xcb();
    waitFor([&] {
        for (const std::uint32_t w : rootCardinals("_NET_CLIENT_LIST")) {
            if (std::find(besides.begin(), besides.end(), w) != besides.end()) continue;
            XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
            if (!reply || reply->format != 8) continue;
            const std::string bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
            // "instance\0Class\0"
            const auto nul = bytes.find('\0');
            // Comparing the class together with its terminating NUL keeps "Stack" from matching
            // "Stacked". The loop does not stop at a match, so the last matching window in the
            // list wins.
            if (nul != std::string::npos && bytes.substr(nul + 1, cls.size() + 1) == cls + '\0') found = w;
        }
        return found != XCB_WINDOW_NONE;
    });
    return found;
}

}  // namespace vantorel::testing
