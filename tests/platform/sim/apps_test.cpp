/*
 * Exercises the simulated desktop's applications through the platform's Workspace and Application
 * interfaces. The fixture launches two applications, pid 501 with a bundle identifier and a
 * one-colour icon and pid 502 with neither, so tests can compare what a running application
 * reports, which one is frontmost, how the program activates and deactivates itself, and what the
 * desktop records when asked to terminate or open things. workspace and application are looked up
 * through platform::current() on each call, so they reach whatever the platform currently holds,
 * also after a process restart.
 */
#include <gtest/gtest.h>

#include "platform/desktop/application.h"
#include "platform/desktop/workspace.h"
#include "platform/imaging/image.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::sim::SimDesktop;

class AppsTest : public TwoScreenDesktop {
protected:
    AppsTest() {
        desktop.launchApp({.pid = 501,
                           .name = "Finder",
                           .bundleId = "com.apple.finder",
                           .icon = platform::sim::Rgb{10, 20, 30}});
        desktop.launchApp({.pid = 502, .name = "Safari"});
    }
    platform::Workspace& workspace() { return *platform::current().workspace; }
    platform::Application& application() { return *platform::current().application; }
    std::int32_t frontPid() {
        auto f = workspace().frontmostApplication();
        // -1 stands for no frontmost application.
        return f ? f->processIdentifier() : -1;
    }
};

TEST_F(AppsTest, ARunningApplicationDescribesItself) {
    const auto finder = desktop.app(501);
    EXPECT_EQ(finder->localizedName(), "Finder");
    EXPECT_EQ(finder->bundleIdentifier(), "com.apple.finder");
    ASSERT_TRUE(finder->icon());
    EXPECT_EQ(finder->icon()->pixel(0, 0), (platform::Rgba8{10, 20, 30, 255}));
    // The application launched without an icon or bundle identifier reports neither.
    EXPECT_EQ(desktop.app(502)->icon(), nullptr);
    EXPECT_FALSE(desktop.app(502)->bundleIdentifier());
    // Launching again with a pid already in use returns nullptr.
    EXPECT_EQ(desktop.launchApp({.pid = 501, .name = "Again"}), nullptr);
}

TEST_F(AppsTest, TheLatestLaunchedOrActivatedIsInFront) {
    // 502 was launched last, so it is in front until 501 is activated.
    EXPECT_EQ(frontPid(), 502);
    ASSERT_TRUE(desktop.activateApp(501));
    EXPECT_EQ(frontPid(), 501);
}

TEST_F(AppsTest, TheProgramTakesTheFrontAndGivesItBack) {
    const auto self = workspace().currentApplication();
    EXPECT_EQ(self->processIdentifier(), SimDesktop::kProgramPid);
    EXPECT_EQ(self->localizedName(), "Vantorel");
    EXPECT_EQ(self->bundleIdentifier(), "org.pellworth.Vantorel");
    EXPECT_FALSE(application().isActive());
    application().activate(true);
    EXPECT_TRUE(application().isActive());
    EXPECT_EQ(frontPid(), SimDesktop::kProgramPid);
    application().deactivate();
    EXPECT_FALSE(application().isActive());
    // Deactivating returns the front to 502, the application in front before the program took it.
    EXPECT_EQ(frontPid(), 502);
}

TEST_F(AppsTest, ActivationPolicyAndMenuBarBelongToTheProcess) {
    application().setActivationPolicy(platform::ActivationPolicy::Accessory);
    EXPECT_EQ(application().activationPolicy(), platform::ActivationPolicy::Accessory);
    EXPECT_EQ(application().menuBarHeight(), 24.0);
    // menuBarHeight is optional: 24 while the desktop reports a menu bar, empty once it is set to
    // nullopt.
    desktop.setMenuBarHeight(std::nullopt);
    EXPECT_FALSE(application().menuBarHeight());
    sim.restartProcess();
    // A restarted process starts again with the Regular policy, whatever was set before.
    EXPECT_EQ(platform::current().application->activationPolicy(), platform::ActivationPolicy::Regular);
}

TEST_F(AppsTest, TerminateIsRecordedAndReported) {
    int heard = 0;
    desktop.setTerminateHandler([&] { ++heard; });
    application().terminate();
    // One terminate call is counted once by the desktop and calls the handler once.
    EXPECT_EQ(desktop.terminateRequests(), 1);
    EXPECT_EQ(heard, 1);
}

TEST_F(AppsTest, OpeningThingsIsRecorded) {
    EXPECT_TRUE(workspace().openURL("x-apple.systempreferences:com.apple.preference.security"));
    EXPECT_FALSE(workspace().openURL("nothing"));
    const auto terminal = workspace().urlForApplication("com.apple.Terminal");
    ASSERT_TRUE(terminal);
    EXPECT_EQ(*terminal, "/System/Applications/Utilities/Terminal.app");
    workspace().openApplication(*terminal);
    // Only the address openURL accepted is recorded; the rejected one is not.
    EXPECT_EQ(desktop.openedURLs(),
              (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security"}));
    EXPECT_EQ(desktop.openedApplications(), (std::vector<std::string>{*terminal}));
    // An unknown bundle identifier yields no location.
    EXPECT_FALSE(workspace().urlForApplication("com.example.none"));
}

TEST_F(AppsTest, DesktopPictureAddresses) {
    using platform::sim::DesktopPicture;
    const auto screens = platform::current().screens->screens();
    // No desktop picture is set yet, so there is no address.
    EXPECT_FALSE(workspace().desktopImageURL(*screens[0]));
    desktop.setDesktopPicture(1, {DesktopPicture::Kind::File, "/home/me/Pictures/Lake & Hills 100%.jpg"});
    // The file path becomes a file address with its spaces, ampersand and percent sign
    // percent-encoded.
    EXPECT_EQ(workspace().desktopImageURL(*screens[0]),
              "file:///home/me/Pictures/Lake%20%26%20Hills%20100%25.jpg");
    desktop.setDesktopPicture(2, {DesktopPicture::Kind::Solid, ""});
    // A solid picture with an empty name maps to a fixed system picture path.
    EXPECT_EQ(workspace().desktopImageURL(*screens[1]),
              "file:///System/Library/Desktop%20Pictures/Solid%20Colors/Silver.png");
}

}  // namespace
}  // namespace vantorel::testing
