#include "platform/x11/windows/x11_press_watch.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_grabs.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::x11::X11Connection;
using platform::x11::X11PressWatch;
using vantorel::testing::X11Session;

// i3 holds a passive grab of the buttons on every client it manages.
struct PressDesktop {
    static X11Session::Options options() {
        return X11Session::Options{.width = 1920, .height = 1080, .desktop = vantorel::testing::Desktop::I3};
    }
};

class X11PressWatchTest : public vantorel::testing::X11Suite<PressDesktop> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program = std::make_unique<X11Connection>(session().display().c_str());
        other = std::make_unique<X11Connection>(session().display().c_str());
        watch = std::make_unique<X11PressWatch>(*program, [this] { ++presses; });
        ASSERT_TRUE(watch->available());
    }
    void TearDown() override {
        watch.reset();
        program.reset();
        other.reset();
    }
    // The presses the program heard of up to now.
    int heard() {
        vantorel::testing::sync(*program);
        program->dispatchPending();
        return presses;
    }
    void click(int button) {
        session().run({"xdotool", "mousemove", "600", "500", "click", std::to_string(button)});
        vantorel::testing::sync(*other);
    }

    std::unique_ptr<X11Connection> program;
    std::unique_ptr<X11Connection> other;
    std::unique_ptr<X11PressWatch> watch;
    int presses = 0;
};

// While watching, the program hears of a press on another client's window, on the bare
// desktop and during another client's grab of the pointer, without holding the pointer
// itself; the wheel does not count, and nothing is heard before or after watching.
TEST_F(X11PressWatchTest, EveryPressIsHeardWhileWatchingAndNothingIsTaken) {
    const xcb_window_t w =
        vantorel::testing::TestWindow{.x = 400, .y = 300, .width = 400, .height = 400}.make(*other);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_change_window_attributes(other->xcb(), w, XCB_CW_EVENT_MASK, &mask);
    vantorel::testing::sync(*other);
    click(1);
    EXPECT_EQ(heard(), 0) << "heard before watching";
    watch->watch(true);
    vantorel::testing::sync(*program);
    EXPECT_EQ(vantorel::testing::grabPointer(*other), XCB_GRAB_STATUS_SUCCESS)
        << "watching holds the pointer";
    vantorel::testing::ungrab(*other);
    click(1);
    EXPECT_EQ(heard(), 1) << "a press on another client's window";
    click(3);
    EXPECT_EQ(heard(), 2) << "the secondary button";
    click(4);
    EXPECT_EQ(heard(), 2) << "the wheel counted";
    // The wheel's release may still be on its way.
    ASSERT_TRUE(X11Session::waitFor(
        [&] { return vantorel::testing::grabPointer(*other) == XCB_GRAB_STATUS_SUCCESS; }));
    click(1);
    EXPECT_EQ(heard(), 3) << "a press during another client's grab";
    vantorel::testing::ungrab(*other);
    watch->watch(false);
    click(1);
    EXPECT_EQ(heard(), 3) << "heard after watching";
    xcb_destroy_window(other->xcb(), w);
    vantorel::testing::sync(*other);
}

}  // namespace
