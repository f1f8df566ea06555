/*
 * Tests the desktop services against a live X session: they count desktops and know the current
 * one, announce a switch made by another client to observers on the main loop, stop calling an
 * observer whose token was dropped, and switch desktops through the window manager. Each test gets
 * its own connection and services, attached to a run loop that is installed as main; teardown puts
 * the session back on desktop 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/x11/desktop/x11_desktop_services.h"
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
        // A skipped or failed base setup returns before the loop is installed or anything is
        // built.
        if (IsSkipped() || HasFatalFailure()) return;
        RunLoop::installMain(&loop);
        connection = std::make_unique<X11Connection>(session().display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection);
        connection->attach(loop);
    }
    void TearDown() override {
        // The services go before the connection they were built on, and the loop is uninstalled
        // only if it is still this fixture's.
        services.reset();
        connection.reset();
        if (RunLoop::mainIfInstalled() == &loop) RunLoop::installMain(nullptr);
        if (!session_) return;
        session().run({"xdotool", "set_desktop", "0"});
    }
    // Runs the main loop until the condition holds; false after ten seconds.
    bool runUntil(const std::function<bool()>& done) {
        bool timedOut = false;
        // A one-shot ten-second limit; it is invalidated once the loop returns, so it cannot fire
        // later into this call's finished frame.
        const auto limit = loop.scheduleTimer(10.0, false, [&](platform::Timer&) { timedOut = true; });
        loop.runUntilCondition([&] { return done() || timedOut; });
        limit->invalidate();
        return !timedOut;
    }
    // at(0) throws when the root has no _NET_CURRENT_DESKTOP.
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
    // Waiting for exactly one change shows the switch was announced once.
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
    // The kept observer hearing the switch proves it was announced, so a zero count means the
    // dropped token heard nothing.
    ASSERT_TRUE(runUntil([&] { return kept == 1; }));
    EXPECT_EQ(changes, 0);
}

TEST_F(X11SpacesTest, SwitchingAsksTheWindowManager) {
    services->spaces().switchTo(2);
    EXPECT_TRUE(runUntil([&] { return services->spaces().currentDesktop() == 2; }));
}

}  // namespace
