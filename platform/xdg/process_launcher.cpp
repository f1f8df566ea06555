#include "platform/xdg/process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform::xdg {

namespace {

// Closes the descriptor when it goes out of scope.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Starts argv with standard input from /dev/null and standard output and error on the given
// descriptors (-1: inherited). Returns the reason when it did not start.
// A child in a session of its own is independent of this program; one in a process group
// of its own can be ended together with whatever it started.
enum class Grouping { OwnSession, OwnGroup };

std::optional<std::string> spawn(const std::vector<std::string>& argv, int outFd, int errFd,
                                 Grouping grouping, pid_t& pid) {
    if (argv.empty() || argv[0].empty()) return std::string("no program was given to start");
    // The program would see such a word cut short at that byte.
    for (const auto& a : argv)
        if (a.find('\0') != std::string::npos)
            return "cannot start '" + argv[0] + "': a word holds a NUL byte";
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);

    // Ignored signals and blocked ones would carry over into the new program; it starts clean.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (grouping == Grouping::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "cannot start '" + argv[0] + "': " + std::strerror(rc);
    return std::nullopt;
}

ProcessLauncher::Exit exitOf(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {true, {}};
        return {false, "exited with status " + std::to_string(WEXITSTATUS(status))};
    }
    if (WIFSIGNALED(status)) return {false, "was killed by signal " + std::to_string(WTERMSIG(status))};
    return {false, "ended in an unknown way"};
}

ProcessLauncher::Exit reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return exitOf(status);
        if (errno != EINTR)
            return {false, std::string("its end could not be observed (") + std::strerror(errno) + ")"};
    }
}

// Appends what the descriptor has to `out`; false at its end (or on an error).
bool drain(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const std::size_t room =
            ProcessLauncher::kOutputLimit - std::min(out.size(), ProcessLauncher::kOutputLimit);
        out.append(buf, std::min(room, static_cast<std::size_t>(n)));
        return true;
    }
}

}  // namespace

std::optional<std::string> ProcessLauncher::start(const std::vector<std::string>& argv, ExitHandler onExit) {
    pid_t pid = 0;
    if (auto error = spawn(argv, -1, -1, Grouping::OwnSession, pid)) return error;
    std::thread([pid, onExit = std::move(onExit)] {
        const Exit exit = reap(pid);
        if (onExit) onExit(exit);
    }).detach();
    return std::nullopt;
}

ProcessLauncher::Run ProcessLauncher::run(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit) {
    Run result;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        result.exit = {false, std::string("cannot make a pipe (") + std::strerror(errno) + ")"};
        return result;
    }
    OwnedFd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.exit = {false, std::string("cannot make a pipe (") + std::strerror(errno) + ")"};
        return result;
    }
    OwnedFd errRead(errPipe[0]), errWrite(errPipe[1]);

    pid_t pid = 0;
    if (auto error = spawn(argv, outWrite.fd, errWrite.fd, Grouping::OwnGroup, pid)) {
        result.exit = {false, *error};
        return result;
    }
    outWrite.reset();
    errWrite.reset();
    // The child's end is seen on a descriptor of its own, so one poll waits for everything.
    OwnedFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const bool endIsWatched = exited.fd >= 0;
    auto stop = [&](std::string why) {
        ::kill(-pid, SIGKILL);
        reap(pid);
        result.exit = {false, std::move(why)};
        return result;
    };

    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = true, errOpen = true, running = true;
    for (;;) {
        const bool onlyTheEndLeft = !outOpen && !errOpen;
        if (onlyTheEndLeft && !endIsWatched) {
            // Without a descriptor for the child's end, it is looked for every few milliseconds.
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                result.exit = exitOf(status);
                return result;
            }
            if (r < 0 && errno != EINTR) break;
        }
        if (onlyTheEndLeft && !running) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return stop("did not finish within " + std::to_string(limit.count()) + " ms");
        pollfd fds[3] = {{outOpen ? outRead.fd : -1, POLLIN, 0},
                         {errOpen ? errRead.fd : -1, POLLIN, 0},
                         {endIsWatched && running ? exited.fd : -1, POLLIN, 0}};
        long long wait = std::min<long long>(left.count() + 1, 60'000);
        if (onlyTheEndLeft && !endIsWatched) wait = std::min<long long>(wait, 5);
        const int n = ::poll(fds, 3, static_cast<int>(wait));
        if (n < 0 && errno != EINTR)
            return stop(std::string("could not be watched (") + std::strerror(errno) + ")");
        if (n <= 0) continue;
        if (fds[0].revents) outOpen = drain(outRead.fd, result.output);
        if (fds[1].revents) errOpen = drain(errRead.fd, result.errorOutput);
        if (fds[2].revents) running = false;
    }
    result.exit = reap(pid);
    return result;
}

}  // namespace platform::xdg
