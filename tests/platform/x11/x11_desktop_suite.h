#pragma once

// The same tests on every desktop with a tray. A file x11_desktop_<stem>_test.cpp holds suites
// whose names start with X11Desktop<Stem> (x11_desktop_focus_test.cpp: X11DesktopFocus...);
// CMake runs it once per desktop (ctest -R x11.x11_desktop_focus_test.i3), each on a display
// of its own, side by side. How a file uses it:
//
//   #include "tests/platform/x11/x11_desktop_suite.h"  // or program_test.h for the program
//   using vantorel::testing::X11Session;
//   class X11DesktopFocusTest : public vantorel::testing::DesktopSuite<X11DesktopFocusTest> {};
//   TEST_P(X11DesktopFocusTest, TheClickedClientIsActive) {
//       const xcb_window_t red = session().waitForWindow(session().xterm("RedTerm", "Red", "red"));
//       ASSERT_TRUE(session().switchToDesktop(1)) << X11Session::nameOf(desktop());
//       ...
//   }
//   VANTOREL_ON_TRAY_DESKTOPS(X11DesktopFocusTest);
//
// With the real program: `class X11DesktopTrayTest : public DesktopProgramTest<X11DesktopTrayTest>`
// (program_test.h) and startProgram() in the test. Other screen sizes: declare
// `static X11Session::Options options(Desktop d)` in the suite. Each desktop's session is
// started by the first test that runs on it, shared by that suite's tests on it, and ended
// after the suite; a test leaves it as it found it (its clients ended, the first desktop
// shown). A desktop whose programs are not installed fails its tests (scripts/deps.sh
// installs them all); with VANTOREL_X11_SKIP_MISSING=1 in the environment they skip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "tests/platform/x11/x11_session.h"

namespace vantorel::testing {

// Desktops by name in gtest's messages.
inline void PrintTo(Desktop desktop, std::ostream* out) { *out << X11Session::nameOf(desktop); }

// The parameter's name in test names: "X11DesktopFocusTest.TheClickedClientIsActive/i3".
inline std::string desktopTestName(const ::testing::TestParamInfo<Desktop>& info) {
    return X11Session::nameOf(info.param);
}

template <class Suite>
class DesktopSuite : public ::testing::TestWithParam<Desktop> {
public:
    static X11Session::Options options(Desktop desktop) {
        return X11Session::Options{.width = 1920, .height = 1080, .desktop = desktop};
    }
    static void TearDownTestSuite() {
        sessions_.clear();
        startErrors_.clear();
    }

protected:
    void SetUp() override {
        const Desktop d = desktop();
        if (const auto missing = X11Session::missingProgram(d)) {
            const char* skip = std::getenv("VANTOREL_X11_SKIP_MISSING");
            if (skip != nullptr && std::string(skip) == "1") GTEST_SKIP() << "not installed: " << *missing;
            FAIL() << X11Session::nameOf(d) << ": not installed: " << *missing
                   << " (scripts/deps.sh installs it; VANTOREL_X11_SKIP_MISSING=1 skips instead)";
        }
        auto& slot = sessions_[d];
        if (!slot && !startErrors_.contains(d)) {
            try {
                slot = std::make_unique<X11Session>(Suite::options(d));
            } catch (const std::exception& e) {
                startErrors_[d] = e.what();
            }
        }
        ASSERT_TRUE(slot) << "the desktop " << X11Session::nameOf(d) << " did not start: " << startErrors_[d];
    }

    Desktop desktop() const { return GetParam(); }
    bool hasSession() const {
        const auto it = sessions_.find(desktop());
        return it != sessions_.end() && it->second;
    }
    X11Session& session() const { return *sessions_.at(desktop()); }

private:
    static inline std::map<Desktop, std::unique_ptr<X11Session>> sessions_;
    static inline std::map<Desktop, std::string> startErrors_;
};

}  // namespace vantorel::testing

// Runs a DesktopSuite's tests on every desktop with a tray, named after it.
#define VANTOREL_ON_TRAY_DESKTOPS(Suite)                                                           \
    INSTANTIATE_TEST_SUITE_P(Desktops, Suite,                                                      \
                             ::testing::ValuesIn(::vantorel::testing::X11Session::trayDesktops()), \
                             ::vantorel::testing::desktopTestName)
