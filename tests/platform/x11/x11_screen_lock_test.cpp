#include "platform/x11/desktop/x11_screen_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_grabs.h"
#include "tests/platform/x11/x11_suite.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::x11::X11Connection;
using platform::x11::X11ScreenLock;
using vantorel::testing::X11Session;

struct BareServer {
    static X11Session::Options options() {
        return X11Session::Options{.width = 1920, .height = 1080, .windowManager = false};
    }
};

// The program's connection with its screen lock, and another client on a connection of its own.
class X11ScreenLockTest : public vantorel::testing::X11Suite<BareServer> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program = std::make_unique<X11Connection>(session().display().c_str());
        other = std::make_unique<X11Connection>(session().display().c_str());
        lock = std::make_unique<X11ScreenLock>(*program);
    }
    void TearDown() override {
        lock.reset();
        program.reset();
        other.reset();
        if (hasSession()) session().run({"xdotool", "mouseup", "1", "mousemove", "1500", "800"});
    }

    // A grab on another client's behalf; true when the server granted it.
    static bool grabKeyboard(X11Connection& c) {
        return vantorel::testing::grabKeyboard(c) == XCB_GRAB_STATUS_SUCCESS;
    }
    static bool grabPointer(X11Connection& c) {
        return vantorel::testing::grabPointer(c) == XCB_GRAB_STATUS_SUCCESS;
    }
    static void ungrab(X11Connection& c) { vantorel::testing::ungrab(c); }
    // A window of the program's with the pointer over it, taking button, leave and focus events.
    xcb_window_t programWindowUnderThePointer() {
        const xcb_window_t w =
            vantorel::testing::TestWindow{.x = 0, .y = 0, .width = 800, .height = 600}.make(*program);
        const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(program->xcb(), w, XCB_CW_EVENT_MASK, &mask);
        xcb_set_input_focus(program->xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        vantorel::testing::sync(*program);
        session().run({"xdotool", "mousemove", "400", "300"});
        return w;
    }
    // Dispatches the program's events up to now: everything the server sent before a round trip.
    void dispatchProgramEvents() {
        vantorel::testing::sync(*program);
        program->dispatchPending();
    }

    std::unique_ptr<X11Connection> program;
    std::unique_ptr<X11Connection> other;
    std::unique_ptr<X11ScreenLock> lock;
};

struct HeldCase {
    const char* what;
    bool keyboard;
    bool pointer;
};

// Another client's grab locks the screen for as long as it lasts; the check itself lets go at
// once, so that the other client can grab right after it.
TEST_F(X11ScreenLockTest, AnotherClientsGrabLocksTheScreenForAsLongAsItLasts) {
    for (const HeldCase& c : {HeldCase{"nothing held", false, false}, HeldCase{"the keyboard", true, false},
                              HeldCase{"the pointer", false, true}, HeldCase{"both", true, true}}) {
        if (c.keyboard) {
            ASSERT_TRUE(grabKeyboard(*other)) << c.what;
        }
        if (c.pointer) {
            ASSERT_TRUE(grabPointer(*other)) << c.what;
        }
        EXPECT_EQ(lock->isLocked(), c.keyboard || c.pointer) << c.what;
        ungrab(*other);
        EXPECT_FALSE(lock->isLocked()) << c.what;
        vantorel::testing::sync(*program);
        EXPECT_TRUE(grabKeyboard(*other) && grabPointer(*other))
            << c.what << ": the check left a grab behind";
        ungrab(*other);
    }
}

// The check takes nothing from the client the user works in: its window keeps the focus
// throughout, without so much as a focus change in the grab modes (keys typed meanwhile
// still go to it), and a press held over it stays its own.
TEST_F(X11ScreenLockTest, TheCheckTakesNeitherTheFocusNorThePointerFromAnyone) {
    const xcb_window_t w =
        vantorel::testing::TestWindow{.x = 0, .y = 0, .width = 800, .height = 600}.make(*other);
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
                               XCB_EVENT_MASK_LEAVE_WINDOW;
    xcb_change_window_attributes(other->xcb(), w, XCB_CW_EVENT_MASK, &mask);
    xcb_set_input_focus(other->xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    vantorel::testing::sync(*other);
    session().run({"xdotool", "mousemove", "400", "300"});
    std::vector<std::uint8_t> seen;
    const auto handler = other->addEventHandler([&](const xcb_generic_event_t& e) {
        const std::uint8_t type = e.response_type & 0x7f;
        if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT || type == XCB_ENTER_NOTIFY ||
            type == XCB_LEAVE_NOTIFY)
            seen.push_back(type);
    });
    vantorel::testing::sync(*other);
    other->dispatchPending();
    seen.clear();
    for (const bool pressed : {false, true}) {
        if (pressed) session().run({"xdotool", "mousedown", "1"});
        EXPECT_EQ(lock->isLocked(), pressed) << "a press held over another client's window counts";
        EXPECT_FALSE(lock->lockerUp());
        vantorel::testing::sync(*program);
        vantorel::testing::sync(*other);
        other->dispatchPending();
        EXPECT_TRUE(seen.empty()) << (pressed ? "with a press held: " : "") << seen.size()
                                  << " focus or crossing events reached the client";
        seen.clear();
    }
    session().run({"xdotool", "mouseup", "1"});
    other->removeEventHandler(handler);
    xcb_destroy_window(other->xcb(), w);
    vantorel::testing::sync(*other);
}

struct PressCase {
    const char* what;
    bool onProgramsWindow;
};

// A button held over the program's window is the program's own (implicit) grab: it does not
// count, and the check leaves it in place. One held over another client's window does count.
TEST_F(X11ScreenLockTest, AButtonHeldOverTheProgramsWindowIsNotDisturbed) {
    for (const PressCase& c :
         {PressCase{"over the program's window", true}, PressCase{"over another client's window", false}}) {
        X11Connection& owner = c.onProgramsWindow ? *program : *other;
        const xcb_window_t w =
            vantorel::testing::TestWindow{.x = 0, .y = 0, .width = 800, .height = 600}.make(owner);
        const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_change_window_attributes(owner.xcb(), w, XCB_CW_EVENT_MASK, &mask);
        vantorel::testing::sync(owner);
        session().run({"xdotool", "mousemove", "400", "300", "mousedown", "1"});
        dispatchProgramEvents();
        EXPECT_EQ(lock->isLocked(), !c.onProgramsWindow) << c.what;
        X11Connection& bystander = c.onProgramsWindow ? *other : *program;
        EXPECT_FALSE(grabPointer(bystander)) << c.what << ": the press's grab still holds the pointer";
        ungrab(bystander);
        session().run({"xdotool", "mouseup", "1"});
        dispatchProgramEvents();
        EXPECT_FALSE(lock->isLocked()) << c.what;
        xcb_destroy_window(owner.xcb(), w);
        vantorel::testing::sync(owner);
    }
}

// The screen saver locks the screen from the moment the server says it came on.
TEST_F(X11ScreenLockTest, TheScreenSaverLocksTheScreenAndIsReported) {
    ASSERT_TRUE(session().run({"xset", "s", "activate"}).has_value());
    ASSERT_TRUE(X11Session::waitFor([&] {
        program->dispatchPending();
        return lock->screenSaverOn();
    })) << "no notification of the screen saver";
    EXPECT_TRUE(lock->lockReported());
    EXPECT_TRUE(lock->isLocked());
    ASSERT_TRUE(session().run({"xset", "s", "reset"}).has_value());
    ASSERT_TRUE(X11Session::waitFor([&] {
        program->dispatchPending();
        return !lock->screenSaverOn();
    }));
    EXPECT_FALSE(lock->isLocked());
    EXPECT_FALSE(lock->lockReported());
    // A lock that was on when the program started.
    ASSERT_TRUE(session().run({"xset", "s", "activate"}).has_value());
    ASSERT_TRUE(X11Session::waitFor([&] { return X11ScreenLock(*other).isLocked(); }));
    ASSERT_TRUE(session().run({"xset", "s", "reset"}).has_value());
}

// Another client's grab that takes the focus or the pointer from the program's window is
// reported; the focus and the pointer the program's own check takes for an instant are not.
TEST_F(X11ScreenLockTest, AnotherClientsGrabIsReportedAndTheChecksOwnIsNot) {
    const xcb_window_t w = programWindowUnderThePointer();
    for (const HeldCase& c : {HeldCase{"the keyboard", true, false}, HeldCase{"the pointer", false, true}}) {
        dispatchProgramEvents();
        EXPECT_FALSE(lock->isLocked()) << c.what;
        dispatchProgramEvents();
        EXPECT_FALSE(lock->lockReported()) << c.what << ": the check's own grab was taken for another's";
        if (c.keyboard) {
            ASSERT_TRUE(grabKeyboard(*other)) << c.what;
        }
        if (c.pointer) {
            ASSERT_TRUE(grabPointer(*other)) << c.what;
        }
        EXPECT_TRUE(X11Session::waitFor([&] {
            program->dispatchPending();
            return lock->lockReported();
        })) << c.what;
        ungrab(*other);
        EXPECT_FALSE(lock->isLocked()) << c.what;
        EXPECT_FALSE(lock->lockReported()) << c.what << ": an answer of no ends the report";
    }
    xcb_destroy_window(program->xcb(), w);
    vantorel::testing::sync(*program);
}

}  // namespace
