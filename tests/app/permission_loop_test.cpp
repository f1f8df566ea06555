// The permission loop: the probes it makes and the notice panels it shows, on the virtual
// clock from the program's start.

#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "src/config/keys.h"
#include "tests/app/app_fixture.h"

namespace vantorel::testing {
namespace {

// The notice panels are told apart by their content's width plus the panel's padding.
constexpr double kPermissionPanelWidth = 874 + 20;
constexpr double kWelcomePanelWidth = 820 + 20;

class PermissionLoopTest : public AppFixture {
protected:
    // Widths of the program's panels on screen, front to back.
    std::vector<double> shownPanels() const {
        std::vector<double> widths;
        for (const auto& w : platform::current().windows->orderedWindows())
            if (w->isPanel() && w->isVisible()) widths.push_back(w->frame().width());
        return widths;
    }
    // Runs to `seconds` after the start.
    void runTo(double seconds) { loop().runUntil(sim.clock().start() + platform::fromSeconds(seconds)); }
};

TEST_F(PermissionLoopTest, AMissingPermissionClosesTheOverlayAndShowsItsPanelOncePerRun) {
    desktop.setScreenRecordingPermitted(false);
    launch();
    runTo(4.0);
    EXPECT_TRUE(shownPanels().empty());
    runTo(4.2);  // first tick at about 3.07 s, its panel check a second later
    EXPECT_EQ(shownPanels(), (std::vector<double>{kPermissionPanelWidth}));
    EXPECT_FALSE(opened.window->isVisible()) << "the overlay window was closed";
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 1000);
    platform::current().windows->orderedWindows().front()->close();  // the user closes it
    runTo(20);
    EXPECT_TRUE(shownPanels().empty()) << "not shown again in this run";
}

struct WelcomeCase {
    const char* what;
    std::optional<bool> stored;
    bool shown;
};

class WelcomeTest : public PermissionLoopTest, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(WelcomeTest, TheSixthTickProbesAndTheWelcomeShowsOnceEver) {
    const auto& c = GetParam();
    if (c.stored) sim.userDefaults().setBool(std::string(keys::ThankYouBanner), *c.stored);
    launch();
    runTo(11.5);
    EXPECT_TRUE(shownPanels().empty()) << c.what;
    runTo(11.7);  // sixth tick at about 10.57 s, its panel check a second later
    EXPECT_EQ(shownPanels(), c.shown ? std::vector<double>{kWelcomePanelWidth} : std::vector<double>{})
        << c.what;
    EXPECT_EQ(sim.userDefaults().object(std::string(keys::ThankYouBanner)), platform::Value(true)) << c.what;
    for (const auto& w : platform::current().windows->orderedWindows())
        if (w->isPanel()) w->close();
    runTo(40);
    EXPECT_TRUE(shownPanels().empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Stored, WelcomeTest,
                         ::testing::Values(WelcomeCase{"never stored", std::nullopt, true},
                                           WelcomeCase{"stored as false", false, true},
                                           WelcomeCase{"stored as true", true, false}));

TEST_F(PermissionLoopTest, ARevokedPermissionIsNoticedWithinNineSeconds) {
    sim.userDefaults().setBool(std::string(keys::ThankYouBanner), true);
    launch();
    runTo(12);
    EXPECT_FALSE(Static::ScreenRecordingUnauthorized);
    desktop.setScreenRecordingPermitted(false);
    runTo(12 + 9);
    EXPECT_TRUE(Static::ScreenRecordingUnauthorized);
    runTo(12 + 9 + 1.1);
    EXPECT_EQ(shownPanels(), (std::vector<double>{kPermissionPanelWidth}));
    desktop.setScreenRecordingPermitted(true);
    runTo(12 + 9 + 1.1 + 1.6);
    EXPECT_FALSE(Static::ScreenRecordingUnauthorized) << "probed every 1.5 s while it was missing";
}

}  // namespace
}  // namespace vantorel::testing
