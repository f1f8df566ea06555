// The real program on a locked screen: with a screen locker or the screen saver up, nothing of
// the strip shows, whether the lock came before the push or while the strip was out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/program_test.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::x11::X11Connection;
using vantorel::testing::X11Session;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct LockedDesktop {
    static X11Session::Options options() { return X11Session::Options{.width = kWidth, .height = kHeight}; }
};

// What locks the screen.
enum class Kind { I3lock, OwnLocker, ScreenSaver };

class X11LockedScreenTest : public vantorel::testing::X11ProgramTest<LockedDesktop> {
protected:
    void TearDown() override {
        ownLocker_.reset();
        if (hasSession()) session().run({"xset", "s", "reset"});
        X11ProgramTest::TearDown();
    }

    // A locker of the test's own, as lockers are: a white override-redirect window over the
    // whole screen, and the keyboard and the pointer grabbed.
    void startOwnLocker() {
        ownLocker_ = std::make_unique<X11Connection>(session().display().c_str());
        vantorel::testing::TestWindow{
            .x = 0, .y = 0, .width = kWidth, .height = kHeight, .overrideRedirect = true}
            .make(*ownLocker_);
        xcb_connection_t* c = ownLocker_->xcb();
        xcb_grab_keyboard(c, 0, ownLocker_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC);
        xcb_grab_pointer(c, 0, ownLocker_->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
        vantorel::testing::sync(*ownLocker_);
    }

    void lock(Kind kind) {
        switch (kind) {
            case Kind::I3lock:
                i3lock_ = start({"i3lock", "-n", "-c", "ffffff"});
                break;
            case Kind::OwnLocker:
                startOwnLocker();
                break;
            case Kind::ScreenSaver:
                ASSERT_TRUE(session().run({"xset", "s", "activate"}).has_value());
                return;
        }
        ASSERT_TRUE(X11Session::waitFor([&] { return inputHeldElsewhere() && lockerShows(); }, kProgramLimit))
            << "the locker did not come up";
    }
    void unlock(Kind kind) {
        switch (kind) {
            case Kind::I3lock:
                session().end(i3lock_);
                break;
            case Kind::OwnLocker:
                ownLocker_.reset();
                break;
            case Kind::ScreenSaver:
                session().run({"xset", "s", "reset"});
                break;
        }
        ASSERT_TRUE(X11Session::waitFor([&] { return !inputHeldElsewhere(); }));
    }

    // The white of the locker where the strip would be and in the middle of the screen.
    bool lockerShows() {
        for (const std::uint32_t p : screenPixels({{100, 540}, {280, 150}, {280, 900}, {960, 540}}))
            if (p != kWhite) return false;
        return true;
    }

    // Pushes until the strip is out, then takes the pointer away until it is in again.
    void showAndHideTheStrip(const char* what) {
        ASSERT_NE(pushLeftUntil([] { return true; }), XCB_WINDOW_NONE) << what << ": " << errors();
        ASSERT_TRUE(takeThePointerAwayUntilTheStripIsIn())
            << what << ": the strip stayed out; the program said: " << errors();
    }

private:
    pid_t i3lock_ = -1;
    std::unique_ptr<X11Connection> ownLocker_;
};

struct LockCase {
    const char* what;
    Kind kind;
    bool whileOut;
};

TEST_F(X11LockedScreenTest, NothingOfTheStripShowsOnALockedScreen) {
    const bool withI3lock = X11Session::installed("i3lock");
    const std::vector<LockCase> cases{
        {"i3lock before the push", Kind::I3lock, false},
        {"i3lock while the strip is out", Kind::I3lock, true},
        {"a locker of our own before the push", Kind::OwnLocker, false},
        {"a locker of our own while the strip is out", Kind::OwnLocker, true},
        // Any input ends the screen saver, a push too: it can only come while the strip is out.
        {"the screen saver while the strip is out", Kind::ScreenSaver, true},
    };
    ASSERT_NO_FATAL_FAILURE(startRecordingProgram());
    ASSERT_NO_FATAL_FAILURE(showAndHideTheStrip("before the first lock"));
    for (const LockCase& c : cases) {
        if (c.kind == Kind::I3lock && !withI3lock) continue;
        if (c.whileOut) {
            ASSERT_NE(pushLeftUntil([] { return true; }), XCB_WINDOW_NONE) << c.what << ": " << errors();
        }
        ASSERT_NO_FATAL_FAILURE(lock(c.kind)) << c.what;
        if (c.whileOut) {
            EXPECT_TRUE(
                X11Session::waitFor([&] { return overlayWindow() == XCB_WINDOW_NONE; }, kProgramLimit))
                << c.what << ": the strip stayed out";
        }
        if (c.kind != Kind::ScreenSaver) {
            for (int push = 0; push < 3; ++push) {
                pushLeft(push == 0);
                EXPECT_EQ(overlayWindow(), xcb_window_t{XCB_WINDOW_NONE}) << c.what << ", push " << push;
                EXPECT_TRUE(lockerShows()) << c.what << ", push " << push << ": something covers the locker";
            }
        }
        ASSERT_NO_FATAL_FAILURE(unlock(c.kind)) << c.what;
        ASSERT_NO_FATAL_FAILURE(showAndHideTheStrip(c.what));
    }
    if (!withI3lock)
        GTEST_SKIP() << "the cases with i3lock did not run: not installed (scripts/deps.sh installs it)";
}

}  // namespace
