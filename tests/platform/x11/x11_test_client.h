#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <vector>

#include "tests/platform/x11/x11_session.h"
#include "tests/platform/x11/x11_test_window.h"

namespace vantorel::testing {

// Windows made by a process of their own, as another program's are: the X server knows
// them as that process's, not the test's. The process ends with the object.
class TestClient {
public:
    // Starts the client and waits (with the session's limit) until it has made every window;
    // `windows` is empty when it did not.
    TestClient(X11Session& session, const std::vector<TestWindow>& specs);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Ends the client now (its windows go with its connection).
    void end();

    pid_t pid = -1;
    std::vector<xcb_window_t> windows;

private:
    X11Session& session_;
};

}  // namespace vantorel::testing
