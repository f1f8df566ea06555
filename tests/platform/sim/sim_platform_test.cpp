/*
 * Checks the simulated platform as a whole. Building it installs every platform service, with the
 * sim's clock and run loop among them, and every printed or logged line is copied to the desktop.
 * A process restart keeps the clock and the user defaults but discards the old process's pending
 * work. Once the sim is destroyed the platform is uninstalled and the line sink that was set
 * before it is back in place. The first three tests use the two-screen fixture; the last builds
 * its own desktop and sim to watch them being torn down.
 */
#include <gtest/gtest.h>

#include "platform/base/output.h"
#include "platform/desktop/bundle.h"
#include "platform/desktop/user_defaults.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

class SimPlatformTest : public TwoScreenDesktop {};

TEST_F(SimPlatformTest, InstallsEveryService) {
    const platform::Platform& p = platform::current();
    // The clock is compared by address, so the platform uses the sim's own clock object, not a
    // copy of it.
    EXPECT_EQ(p.clock, &sim.clock());
    EXPECT_EQ(&loop(), &platform::RunLoop::main());
    // Casting every service to const void* lets pointers of different types share one initializer
    // list for the null check.
    for (const void* service :
         {static_cast<const void*>(p.screens), static_cast<const void*>(p.pointer),
          static_cast<const void*>(p.workspace), static_cast<const void*>(p.application),
          static_cast<const void*>(p.windowServer), static_cast<const void*>(p.userDefaults),
          static_cast<const void*>(p.bundle), static_cast<const void*>(p.system)})
        EXPECT_NE(service, nullptr);
    EXPECT_EQ(p.bundle->bundlePath(), "/Applications/Vantorel.app");
    EXPECT_EQ(p.bundle->bundleIdentifier(), "org.pellworth.Vantorel");
    // The resources directory is the one the build passes in, the same macro handed to the
    // SimPlatform constructor further down.
    EXPECT_EQ(p.bundle->resourcesDirectory(), VANTOREL_RESOURCES_DIR);
    EXPECT_EQ(p.system->version(), (platform::OperatingSystemVersion{14, 0, 0}));
}

TEST_F(SimPlatformTest, KeepsACopyOfEveryLine) {
    // Echo is turned off so that stdout stays quiet. The desktop still records every line, and the
    // echo setting is restored before any expectation can fail.
    platform::setEchoToStdout(false);
    platform::printLine("one");
    platform::logError("two");
    platform::setEchoToStdout(true);
    // Error-log lines are recorded with a "log: " prefix, while printed lines are recorded as they
    // are.
    EXPECT_EQ(desktop.lines(), (std::vector<std::string>{"one", "log: two"}));
}

TEST_F(SimPlatformTest, ARestartKeepsTheClockAndTheStoreAndDropsTheOldProcess) {
    // The key is spelled as it stands here and is read back with the same spelling after the
    // restart.
    platform::current().userDefaults->setDouble("Sensivity", 7.0);
    int fired = 0;
    auto timer = loop().scheduleTimer(2.0, false, [&](platform::Timer&) { ++fired; });
    loop().async([&] { ++fired; });
    // Advancing by 1 runs the async block but stays short of the timer's 2.0 deadline.
    runFor(1);
    ASSERT_EQ(fired, 1);  // the queued block; the timer is still pending
    const auto before = sim.clock().now();
    sim.restartProcess();
    // Restarting the process does not move virtual time.
    EXPECT_EQ(sim.clock().now(), before);
    EXPECT_EQ(platform::current().userDefaults->object("Sensivity"), platform::Value(7.0));
    EXPECT_EQ(&platform::RunLoop::main(), &loop());
    // Running on to time 6 passes the old timer's deadline, yet fired stays at 1.
    runFor(5);
    EXPECT_EQ(fired, 1);  // the old process's timer went with it
}

TEST(SimPlatformLifetime, UninstallsAndRestoresTheLineSinkOnDestruction) {
    std::vector<std::string> seen;
    // setLineSink hands back the sink it replaces, which the test restores at the end.
    auto previous = platform::setLineSink([&](std::string_view l) { seen.emplace_back(l); });
    platform::setEchoToStdout(false);
    {
        platform::sim::SimDesktop desktop;
        platform::sim::SimPlatform sim(desktop, VANTOREL_RESOURCES_DIR);
        EXPECT_TRUE(platform::isInstalled());
        EXPECT_EQ(platform::RunLoop::mainIfInstalled(), &sim.loop());
        platform::printLine("inside");
        // While the sim is installed, the line reaches the desktop and not the test's sink, since
        // "inside" never shows up in seen.
        EXPECT_EQ(desktop.lines(), (std::vector<std::string>{"inside"}));
    }
    EXPECT_FALSE(platform::isInstalled());
    EXPECT_EQ(platform::RunLoop::mainIfInstalled(), nullptr);
    platform::printLine("after");
    platform::setEchoToStdout(true);
    platform::setLineSink(std::move(previous));
    // After the sim is gone the test's own sink receives lines again, so seen holds only "after".
    EXPECT_EQ(seen, (std::vector<std::string>{"after"}));
}

}  // namespace
}  // namespace vantorel::testing
