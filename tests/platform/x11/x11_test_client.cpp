/*
 * Runs the window client as a child of the session, with each spec's words after a --window word,
 * and reads one window id per line back through a pipe; end, which the destructor also calls,
 * stops the child once.
 */
#include "tests/platform/x11/x11_test_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "tests/platform/x11/x11_process.h"

namespace vantorel::testing {

TestClient::TestClient(X11Session& session, const std::vector<TestWindow>& specs) : session_(session) {
    std::vector<std::string> argv{VANTOREL_X11_WINDOW_CLIENT};
    for (const auto& spec : specs) {
        argv.emplace_back("--window");
        for (auto& word : spec.arguments()) argv.push_back(std::move(word));
    }
    int fds[2];
    // If the pipe cannot be made, no child starts: pid stays -1 and windows stays empty.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = session_.spawn(argv, fds[1]);
    ::close(fds[1]);
    // One id a line, one line a window.
    const ReadText read = readUntil(fds[0], X11Session::kLimit, [&](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n') >= static_cast<std::ptrdiff_t>(specs.size());
    });
    ::close(fds[0]);
    std::vector<xcb_window_t> made;
    std::stringstream lines(read.text);
    for (std::string line; std::getline(lines, line);)
        made.push_back(static_cast<xcb_window_t>(std::stoul(line)));
    // A short read, such as two lines for three specs, leaves windows empty.
    if (made.size() == specs.size()) windows = std::move(made);
}

TestClient::~TestClient() { end(); }

void TestClient::end() {
    if (pid > 0) session_.end(pid);
    pid = -1;
}

}  // namespace vantorel::testing
