/*
 * Starts, finds and ends the helper programs the X11 tests run, and reads what they print.
 * startProcess resolves argv[0] with findProgram and builds the argument and environment arrays
 * before the fork, so the child only changes descriptors and calls execve. Each child leads a
 * process group of its own, which endProcess signals as a whole. readUntil collects a child's
 * output from the descriptor given to it as `out`.
 */
#include "tests/platform/x11/x11_process.h"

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
#include <string_view>
#include <thread>

namespace vantorel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the name with its '=', so "DISPLAY=:1" gives "DISPLAY=". An entry without '=' gives an
// empty view, since npos + 1 wraps to 0.
std::string_view nameOfEntry(std::string_view entry) { return entry.substr(0, entry.find('=') + 1); }

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is `<=` so the last directory is tried too. "/a::/b" tries "/a", "" and "/b", and
    // the empty entry gives a candidate of "/" followed by the name.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

pid_t startProcess(const ProcessSpec& spec) {
    const auto program = findProgram(spec.argv.at(0));
    if (!program) throw std::runtime_error("not installed: " + spec.argv[0]);
    std::vector<char*> args;
    for (const auto& a : spec.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Any inherited DISPLAY is dropped, and so is any entry whose name an override sets. The
    // overrides are then appended, so an empty `display` leaves DISPLAY unset.
    std::vector<std::string> overrides = spec.environment;
    if (!spec.display.empty()) overrides.push_back("DISPLAY=" + spec.display);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view name = nameOfEntry(*e);
        const bool replaced =
            name == "DISPLAY=" ||
            std::any_of(overrides.begin(), overrides.end(), [&](auto& o) { return nameOfEntry(o) == name; });
        if (!replaced) envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), overrides.begin(), overrides.end());
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    // Opened close-on-exec; the copies dup2 makes on 0 to 2 do not carry that flag, so they stay
    // open in the new program.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Both sides call setpgid, so the group exists whichever of parent and child runs first.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, the death signal will never come, so the child
        // gives up with 126.
        if (::getppid() != parent) ::_exit(126);
        ::dup2(devNull, 0);
        ::dup2(spec.out >= 0 ? spec.out : devNull, 1);
        ::dup2(devNull, 2);
        if (spec.extraFd >= 0) ::dup2(spec.extraFd, 3);
        ::execve(program->c_str(), args.data(), env.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(devNull);
    return pid;
}

void endProcess(pid_t pid) {
    // A pid of 0 or less would make kill(-pid) signal the test's own group or every process.
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already reaped elsewhere.
        if (done == pid || (done < 0 && errno == ECHILD)) break;
        if (Clock::now() > deadline) {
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

ReadText readUntil(int fd, std::chrono::milliseconds limit,
                   const std::function<bool(const std::string&)>& done) {
    ReadText read;
    const auto deadline = Clock::now() + limit;
    // `done` is checked before each read, so it may hold already on empty text. The 50 ms poll
    // lets the deadline be checked even when nothing arrives.
    while (!(done && done(read.text)) && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file and read errors alike count as closed.
        if (n <= 0) {
            read.closed = true;
            break;
        }
        read.text.append(buffer, static_cast<std::size_t>(n));
    }
    return read;
}

}  // namespace vantorel::testing
