#include "platform/x11/connection/x11_connection.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "tests/platform/x11/x11_session.h"

namespace {

using platform::RealClock;
using platform::RunLoop;
using platform::x11::X11Connection;
using platform::x11::X11Error;
using vantorel::testing::X11Session;

class X11ConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const auto missing = X11Session::missingProgram()) return;
        session_ = new X11Session(X11Session::Options{.width = 1280, .height = 800, .windowManager = false});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    }
    static X11Session* session_;
};
X11Session* X11ConnectionTest::session_ = nullptr;

TEST_F(X11ConnectionTest, ConnectsAndKeepsAtoms) {
    X11Connection c(session_->display().c_str());
    EXPECT_EQ(c.screen().width_in_pixels, 1280);
    EXPECT_EQ(c.screen().height_in_pixels, 800);
    const xcb_atom_t a = c.atom("_NET_CLIENT_LIST_STACKING");
    EXPECT_NE(a, XCB_ATOM_NONE);
    EXPECT_EQ(c.atom("_NET_CLIENT_LIST_STACKING"), a);
    EXPECT_EQ(c.atomName(a), "_NET_CLIENT_LIST_STACKING");
    // Predefined atoms come back under their fixed numbers.
    EXPECT_EQ(c.atom("WM_NAME"), XCB_ATOM_WM_NAME);
}

TEST_F(X11ConnectionTest, ANonexistentDisplayIsAClearError) {
    try {
        X11Connection c(":4097");
        FAIL() << "connected to a display that does not exist";
    } catch (const X11Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open the X display \":4097\""), std::string::npos)
            << e.what();
    }
}

// The loop sleeps on the connection and its timers together: a property change made by
// another client arrives on the loop thread while a timer is pending, and the timer still
// fires on the real clock.
TEST_F(X11ConnectionTest, TheLoopWaitsOnTheServerAndItsTimersTogether) {
    RealClock clock;
    RunLoop loop(clock);
    X11Connection c(session_->display().c_str());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c.xcb(), c.root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t marker = c.atom("VANTOREL_TEST_MARKER");
    bool seenOnLoopThread = false;
    c.addEventHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        if (p.atom != marker) return;
        seenOnLoopThread = loop.isLoopThread();
        loop.stop();
    });
    c.attach(loop);
    c.flush();

    // Another client changes the root property a moment from now, from another thread.
    bool timerRan = false;
    loop.scheduleTimer(0.05, false, [&](platform::Timer&) { timerRan = true; });
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        X11Connection writer(session_->display().c_str());
        const std::uint32_t value = 1;
        xcb_change_property(writer.xcb(), XCB_PROP_MODE_REPLACE, writer.root(),
                            writer.atom("VANTOREL_TEST_MARKER"), XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(writer.xcb());
        free(xcb_get_input_focus_reply(writer.xcb(), xcb_get_input_focus(writer.xcb()), nullptr));
    });
    // A safety net, so that a lost event fails the test instead of hanging it.
    bool timedOut = false;
    loop.scheduleTimer(10.0, false, [&](platform::Timer&) {
        timedOut = true;
        loop.stop();
    });
    loop.run();
    other.join();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(seenOnLoopThread);
}

// Replies read in a loop item bring events along; the loop dispatches them before it sleeps
// instead of waiting for the descriptor, which has nothing more to say.
TEST_F(X11ConnectionTest, EventsReadWithAReplyAreDispatchedBeforeTheLoopSleeps) {
    RealClock clock;
    RunLoop loop(clock);
    X11Connection c(session_->display().c_str());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c.xcb(), c.root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t marker = c.atom("VANTOREL_TEST_MARKER2");
    bool seen = false;
    c.addEventHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == marker) {
            seen = true;
            loop.stop();
        }
    });
    c.attach(loop);
    loop.async([&] {
        // Our own change, then a round trip: the event is read together with the reply.
        const std::uint32_t value = 2;
        xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), marker, XCB_ATOM_CARDINAL, 32, 1,
                            &value);
        free(xcb_get_input_focus_reply(c.xcb(), xcb_get_input_focus(c.xcb()), nullptr));
    });
    loop.scheduleTimer(10.0, false, [&](platform::Timer&) { loop.stop(); });
    loop.run();
    EXPECT_TRUE(seen);
}

// A server that goes away is reported once, with a line that says so, on the loop thread.
TEST_F(X11ConnectionTest, ALostServerIsReportedClearly) {
    X11Session own(X11Session::Options{.width = 640, .height = 480, .windowManager = false});
    RealClock clock;
    RunLoop loop(clock);
    X11Connection c(own.display().c_str());
    std::vector<std::string> reports;
    c.setLostHandler([&](const std::string& why) {
        reports.push_back(why);
        loop.stop();
    });
    c.attach(loop);
    loop.async([&] { own.shutDown(); });
    loop.scheduleTimer(10.0, false, [&](platform::Timer&) { loop.stop(); });
    loop.run();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("connection to the X server was lost"), std::string::npos) << reports[0];
    EXPECT_TRUE(c.isLost());
}

// Requests written to a server that went away end in the lost handler, not in a signal.
TEST_F(X11ConnectionTest, WritingToAVanishedServerIsReportedToo) {
    X11Session own(X11Session::Options{.width = 640, .height = 480, .windowManager = false});
    X11Connection c(own.display().c_str());
    std::vector<std::string> reports;
    c.setLostHandler([&](const std::string& why) { reports.push_back(why); });
    own.shutDown();
    for (int i = 0; i < 1000 && !c.isLost(); ++i) {
        xcb_warp_pointer(c.xcb(), XCB_WINDOW_NONE, c.root(), 0, 0, 0, 0, 10, 10);
        c.flush();
    }
    EXPECT_TRUE(c.isLost());
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
