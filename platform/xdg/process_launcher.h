#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::xdg {

// Starts other programs directly, without a shell: the first word is the program (looked up
// in PATH when it holds no "/"), every other word reaches it as one argument, exactly as
// given. The child starts with the default signal handling and an empty signal mask, and
// with standard input from /dev/null; it inherits no descriptor of this program other than
// standard output and error (the program's own descriptors are all close-on-exec).
class ProcessLauncher {
public:
    // How a finished child ended.
    struct Exit {
        bool succeeded = false;  // it exited with status 0
        // "exited with status 3", "was killed by signal 9", ...; empty when it succeeded.
        std::string failure;
    };
    using ExitHandler = std::function<void(const Exit&)>;

    // Starts the program on its own, in a session of its own (so it outlives this program's
    // terminal), and returns at once. Returns the reason when it could not be started; then
    // nothing runs. The child is reaped when it ends, so it never lingers as a zombie;
    // `onExit`, when given, is then called, on a thread of its own, with how it ended.
    static std::optional<std::string> start(const std::vector<std::string>& argv, ExitHandler onExit = {});

    // What a program run to its end printed, and how it ended.
    struct Run {
        Exit exit;
        std::string output;       // standard output (at most kOutputLimit bytes are kept)
        std::string errorOutput;  // standard error (the same limit)
    };
    static constexpr std::size_t kOutputLimit = 1 << 20;

    // Runs the program with its standard output and error collected and waits for it, at
    // most `limit`: a program still running then is killed, with every process it started
    // that kept its process group, and the run fails with
    // "did not finish within N ms". A program that cannot be started fails with the reason.
    static Run run(const std::vector<std::string>& argv, std::chrono::milliseconds limit);
};

}  // namespace platform::xdg
