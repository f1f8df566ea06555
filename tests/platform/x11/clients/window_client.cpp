// A client of its own for the X11 tests: makes the windows its command line describes
// (`--window key=value ...` for each, as TestWindow::arguments() writes them), prints their
// ids, one a line, and stays until it is ended or the server goes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_test_window.h"

int main(int argc, char** argv) {
    try {
        std::vector<vantorel::testing::TestWindow> windows;
        std::vector<std::string> words;
        for (int i = argc - 1; i >= 1; --i) {
            const std::string word = argv[i];
            if (word != "--window") {
                words.insert(words.begin(), word);
                continue;
            }
            windows.insert(windows.begin(), vantorel::testing::TestWindow::fromArguments(words));
            words.clear();
        }
        platform::x11::X11Connection connection;
        for (const auto& w : windows) std::printf("%u\n", w.make(connection));
        std::fflush(stdout);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection.xcb())) std::free(event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window client: %s\n", e.what());
        return 2;
    }
    return 0;
}
