#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/x11_desktop_services.h"
#include "tests/platform/x11/x11_suite.h"

namespace {

using platform::RealClock;
using platform::RunLoop;
using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::X11Session;

class X11SpacesTest : public vantorel::testing::X11Suite<X11SpacesTest> {
protected:
    void SetUp() override {
        X11Suite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RunLoop::installMain(&loop);
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection);
        connection->attach(loop);
    }
    void TearDown() override {
        services.reset();
        connection.reset();
        if (RunLoop::mainIfInstalled() == &loop) RunLoop::installMain(nullptr);
        if (!session_) return;
        session().run({"xdotool", "set_desktop", "0"});
    }
    // Runs the main loop until the condition holds; false after ten seconds.
    bool runUntil(const std::function<bool()>& done) {
        bool timedOut = false;
        const auto limit = loop.scheduleTimer(10.0, false, [&](platform::Timer&) { timedOut = true; });
        loop.runUntilCondition([&] { return done() || timedOut; });
        limit->invalidate();
        return !timedOut;
    }
    std::uint32_t current() { return session().rootCardinals("_NET_CURRENT_DESKTOP").at(0); }

    RealClock clock;
    RunLoop loop{clock};
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;
};

TEST_F(X11SpacesTest, DesktopsAreCountedAndTheCurrentOneKnown) {
    EXPECT_EQ(services->spaces().numberOfDesktops(), 4u);
    EXPECT_EQ(services->spaces().currentDesktop(), 0u);
}

// A switch made by another client reaches the observers on the main loop, once per switch.
TEST_F(X11SpacesTest, ADesktopSwitchIsAnnouncedOnTheMainLoop) {
    int changes = 0;
    bool onLoop = false;
    const auto token = services->workspace().observeActiveSpaceChange([&] {
        ++changes;
        onLoop = loop.isLoopThread();
    });
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "2"}));
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    EXPECT_TRUE(onLoop);
    EXPECT_EQ(services->spaces().currentDesktop(), 2u);
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "1"}));
    ASSERT_TRUE(runUntil([&] { return changes == 2; }));
}

TEST_F(X11SpacesTest, ADroppedTokenHearsNoMore) {
    int changes = 0;
    auto token = services->workspace().observeActiveSpaceChange([&] { ++changes; });
    int kept = 0;
    const auto other = services->workspace().observeActiveSpaceChange([&] { ++kept; });
    token.reset();
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "3"}));
    ASSERT_TRUE(runUntil([&] { return kept == 1; }));
    EXPECT_EQ(changes, 0);
}

// A placeholder belongs to the desktop it was first shown on; activating it from another
// desktop brings that desktop forward, as the switch to a card's Space needs.
TEST_F(X11SpacesTest, ActivatingAPlaceholderBringsItsDesktopForward) {
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "1"}));
    ASSERT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 1; }));
    // Made on the program's own connection, as the program's window system makes it.
    const xcb_window_t placeholder = xcb_generate_id(connection->xcb());
    const std::uint32_t values[] = {0};
    xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, placeholder, connection->root(), 100, 100, 1,
                      1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, connection->screen().root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    EXPECT_EQ(services->spaces().placeOnCurrentDesktop(placeholder), 1u);
    xcb_map_window(connection->xcb(), placeholder);
    connection->flush();
    ASSERT_TRUE(session().waitForListed(placeholder));
    EXPECT_EQ(services->spaces().desktopOf(placeholder), 1u);

    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "3"}));
    ASSERT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 3; }));
    EXPECT_EQ(services->spaces().desktopOf(placeholder), 1u);
    services->spaces().activate(placeholder);
    EXPECT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 1; }));
    EXPECT_EQ(current(), 1u);
    xcb_destroy_window(connection->xcb(), placeholder);
    connection->flush();
}

// Withdrawn and shown again, a placeholder goes back to its own desktop, not the current one.
TEST_F(X11SpacesTest, APlaceholderShownAgainReturnsToItsDesktop) {
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "2"}));
    ASSERT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 2; }));
    xcb_connection_t* c = connection->xcb();
    const xcb_window_t placeholder = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, placeholder, connection->root(), 100, 100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection->screen().root_visual, 0, nullptr);
    const std::uint32_t desktop = services->spaces().placeOnCurrentDesktop(placeholder);
    xcb_map_window(c, placeholder);
    connection->flush();
    ASSERT_TRUE(session().waitForListed(placeholder));
    xcb_unmap_window(c, placeholder);
    connection->flush();
    ASSERT_TRUE(session().waitForListed(placeholder, false));
    ASSERT_TRUE(session().run({"xdotool", "set_desktop", "0"}));
    ASSERT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 0; }));
    services->spaces().placeOnDesktop(placeholder, desktop);
    xcb_map_window(c, placeholder);
    connection->flush();
    ASSERT_TRUE(session().waitForListed(placeholder));
    EXPECT_EQ(services->spaces().desktopOf(placeholder), 2u);
    EXPECT_EQ(current(), 0u);
    xcb_destroy_window(c, placeholder);
    connection->flush();
}

TEST_F(X11SpacesTest, SwitchingAsksTheWindowManager) {
    services->spaces().switchTo(2);
    EXPECT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 2; }));
}

}  // namespace
