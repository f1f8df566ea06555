#include "tests/platform/x11/x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/x11/x11_reply.h"

namespace vantorel::testing {

namespace {

using platform::x11::XcbPtr;

std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Starts argv[0] (looked up in PATH) with DISPLAY set, standard input from /dev/null,
// standard output to `out` (or /dev/null), standard error to /dev/null, and `extraFd`
// passed on as descriptor 3. Everything the child needs is prepared before the fork.
pid_t startProcess(const std::vector<std::string>& argv, const std::string& display, int out = -1,
                   int extraFd = -1) {
    const auto program = findProgram(argv.at(0));
    if (!program) throw std::runtime_error("not installed: " + argv[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=") envStrings.emplace_back(*e);
    if (!display.empty()) envStrings.push_back("DISPLAY=" + display);
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);
        ::dup2(devNull, 0);
        ::dup2(out >= 0 ? out : devNull, 1);
        ::dup2(devNull, 2);
        if (extraFd >= 0) ::dup2(extraFd, 3);
        ::execve(program->c_str(), args.data(), env.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(devNull);
    return pid;
}

// Ends a process group: a polite signal, then a hard one when it does not go within 2 s.
void endProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    const auto deadline = X11Session::Clock::now() + std::chrono::seconds(2);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) break;
        if (X11Session::Clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What else the group started (an xterm's shell) goes too.
    ::kill(-pid, SIGKILL);
}

}  // namespace

std::optional<std::string> X11Session::missingProgram() {
    for (const char* name : {"Xvfb", "openbox", "xterm", "xdotool", "xrandr", "xprop"})
        if (!findProgram(name)) return std::string(name);
    return std::nullopt;
}

bool X11Session::installed(const std::string& program) { return findProgram(program).has_value(); }

X11Session::X11Session(Options options) {
    try {
        startServer(options);
        probe_ = std::make_unique<platform::x11::X11Connection>(display_.c_str());
        probe_->setLostHandler([](const std::string&) {});
        if (options.windowManager) {
            windowManager_ = startProcess({"openbox", "--sm-disable"}, display_);
            // Ready once it keeps its lists and its work area (set one after another at its start).
            const bool ready = waitFor([&] {
                return !rootCardinals("_NET_SUPPORTING_WM_CHECK").empty() &&
                       hasProperty(probe_->root(), "_NET_CLIENT_LIST_STACKING") &&
                       !rootCardinals("_NET_WORKAREA").empty();
            });
            if (!ready) throw std::runtime_error("openbox did not start on " + display_);
            // Its lists can be there before it takes windows over: ready once it manages one.
            // A window mapped in between is never managed, so each try uses a new one.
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
            if (!manages) throw std::runtime_error("openbox on " + display_ + " manages no window");
        }
    } catch (...) {
        endAll();
        throw;
    }
}

X11Session::~X11Session() { endAll(); }

void X11Session::startServer(const Options& options) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                  screen, "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), options.serverArguments.begin(), options.serverArguments.end());
    server_ = startProcess(argv, "", -1, fds[1]);
    ::close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + kLimit;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not report its display");
    display_ = ":" + number.substr(0, number.find('\n'));
}

void X11Session::endAll() {
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) endProcess(*it);
    clients_.clear();
    probe_.reset();
    endProcess(std::exchange(windowManager_, -1));
    endProcess(std::exchange(server_, -1));
}

pid_t X11Session::spawn(const std::vector<std::string>& argv, int out) {
    const pid_t pid = startProcess(argv, display_, out);
    clients_.push_back(pid);
    return pid;
}

pid_t X11Session::xterm(const std::string& cls, const std::string& title, const std::string& colour,
                        const std::string& geometry) {
    std::string name = cls;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return spawn({"xterm", "-class", cls, "-name", name, "-T", title, "-bg", colour, "-geometry", geometry});
}

void X11Session::end(pid_t pid) {
    endProcess(pid);
    std::erase(clients_, pid);
}

std::optional<std::string> X11Session::run(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = startProcess(argv, display_, fds[1]);
    ::close(fds[1]);
    std::string out;
    const auto deadline = Clock::now() + kLimit;
    bool open = true;
    while (open && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            open = false;
        else
            out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (open) {
        endProcess(pid);
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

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
        found = windows.front();
        return true;
    });
    return found;
}

}  // namespace vantorel::testing
