#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::testing {

// The full path of a program found in PATH (or named with a '/' and there), if any.
std::optional<std::string> findProgram(const std::string& name);

// How a test starts a process: argv[0] is looked up in PATH unless it holds a '/'; DISPLAY is `display` (unset when
// empty); `environment` holds "NAME=value" entries set on top of the test's own; standard
// input and standard error are /dev/null, standard output is `out` (or /dev/null), and
// `extraFd` is passed on as descriptor 3.
struct ProcessSpec {
    std::vector<std::string> argv;
    std::string display;
    std::vector<std::string> environment{};
    int out = -1;
    int extraFd = -1;
};

// Starts the process in a process group of its own; it gets SIGKILL when the test process
// dies. Everything the child needs is prepared before the fork. Throws std::runtime_error
// when the program is not installed.
pid_t startProcess(const ProcessSpec& spec);

// Ends a process group: a polite signal, then a hard one when it does not go within 2 s.
void endProcess(pid_t pid);

// What a descriptor gave until the reader stopped, and whether its writer closed it.
struct ReadText {
    std::string text;
    bool closed = false;
};
// Reads `fd` until `done(text so far)` holds, the writers close it or `limit` passes.
ReadText readUntil(int fd, std::chrono::milliseconds limit,
                   const std::function<bool(const std::string&)>& done = nullptr);

}  // namespace vantorel::testing
