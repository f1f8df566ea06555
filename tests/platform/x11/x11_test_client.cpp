#include "tests/platform/x11/x11_test_client.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace vantorel::testing {

TestClient::TestClient(X11Session& session, const std::vector<TestWindow>& specs) : session_(session) {
    std::vector<std::string> argv{VANTOREL_X11_WINDOW_CLIENT};
    for (const auto& spec : specs) {
        argv.emplace_back("--window");
        for (auto& word : spec.arguments()) argv.push_back(std::move(word));
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = session_.spawn(argv, fds[1]);
    ::close(fds[1]);
    std::string out;
    std::vector<xcb_window_t> made;
    const auto deadline = X11Session::Clock::now() + X11Session::kLimit;
    while (made.size() < specs.size() && X11Session::Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        for (auto nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n')) {
            made.push_back(static_cast<xcb_window_t>(std::stoul(out.substr(0, nl))));
            out.erase(0, nl + 1);
        }
    }
    ::close(fds[0]);
    if (made.size() == specs.size()) windows = std::move(made);
}

TestClient::~TestClient() { end(); }

void TestClient::end() {
    if (pid > 0) session_.end(pid);
    pid = -1;
}

}  // namespace vantorel::testing
