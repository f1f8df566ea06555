// The settings popup as the user works it: what each control changes in Static, in the
// display's switches and in the store, and what the links, hover and Quit do.

#include "src/app/menu_bar_view.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_panel_user.h"
#include "platform/ui/control.h"
#include "src/app/how_startup_view.h"
#include "src/config/links.h"
#include "src/engine/display.h"
#include "tests/app/app_fixture.h"

namespace vantorel::testing {
namespace {

using platform::Point;
using platform::Value;

// The name of the screen under the pointer in SetUp; the per-display keys end with it.
constexpr const char* kName = "Built-in Retina Display";

class MenuBarViewTest : public AppFixture {
protected:
    // Every test starts launched and idle, with the pointer at (700, 450) on the first screen. A
    // tenth of a second is then run so that a poll has set mouseInDisplay, which the display
    // switches act on.
    void SetUp() override {
        launch();
        runIdle();
        desktop.placePointer(Point{700, 450});
        runFor(0.1);
        ASSERT_TRUE(Static::mouseInDisplay);
    }
    // The status bar holds one item after start-up, and a left mouse down on its button is what
    // opens the popup.
    void openPopup() {
        statusItems().at(0)->button()->leftMouseDown();
        ASSERT_TRUE(store()->barPanel && store()->barPanel->isVisible());
    }
    // Works a control and lets the popup render and run its change actions.
    void done(const std::string& error) {
        EXPECT_EQ(error, "");
        runIdle();
    }
    // Reads the desktop's persisted storage, so an absent result means the key was never written,
    // not that it holds a default.
    std::optional<Value> stored(const std::string& key) const {
        const auto all = desktop.defaultsStorage()->load();
        const auto it = all.find(key);
        return it == all.end() ? std::nullopt : std::optional(it->second);
    }
    std::size_t count(const std::string& line) const { return linesStartingWith(line).size(); }

    platform::sim::SimPanelUser user{*platform::current().windows};
};

// The popup's first opening saves OpenAtStartup as true and registers the login item at once;
// toggling the switch then undoes both.
TEST_F(MenuBarViewTest, TheFirstOpeningSwitchesOpenAtLoginOnAndRegisters) {
    openPopup();
    EXPECT_EQ(stored("OpenAtStartup"), Value(true));
    EXPECT_TRUE(sim.loginItems().registered());
    done(user.toggle("Open at login"));
    EXPECT_EQ(stored("OpenAtStartup"), Value(false));
    EXPECT_FALSE(sim.loginItems().registered());
}

// On system 12.6 the control is a button. No login-item request is made, and pressing the button
// opens the instructions panel, which is found by its field prompt.
TEST_F(MenuBarViewTest, OnOlderSystemsOpenAtLoginIsAButtonThatOpensTheInstructions) {
    desktop.setSystemVersion({12, 6, 0});
    openPopup();
    EXPECT_EQ(stored("OpenAtStartup"), Value(true)) << "the first read still saves the switch";
    EXPECT_TRUE(sim.loginItems().requests().empty());
    done(user.press("Open at login"));
    EXPECT_TRUE(store()->barPanel->isClosed()) << "the popup lost main status to the instructions";
    EXPECT_NE(user.findControl(HowStartupView::kFieldPrompt), nullptr);
}

// Each switch acts on the display under the pointer and is saved under a key ending in that
// display's name. In activateSide, index 1 is the right side, which the next test confirms. Only
// the switches that were toggled are written.
TEST_F(MenuBarViewTest, TheDisplaySwitchesGoToTheDisplayAndUnderItsName) {
    openPopup();
    const auto display = Static::mouseInDisplay;
    done(user.toggle("Disable on this display"));
    done(user.toggle(MenuBarView::kLeftSideName));
    done(user.toggle(MenuBarView::kBottomSideName));
    EXPECT_TRUE(display->disable);
    EXPECT_EQ(display->activateSide, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(stored(std::string("DisableDisplay_") + kName), Value(true));
    EXPECT_EQ(stored(std::string("DisplayEnableLeft_") + kName), Value(false));
    EXPECT_EQ(stored(std::string("DisplayEnableBottom_") + kName), Value(false));
    EXPECT_FALSE(stored(std::string("DisplayEnableRight_") + kName)) << "untouched switches are not saved";
}

// The right switch starts from the stored false, not from the display, so one toggle writes true
// and turns side 1 on.
TEST_F(MenuBarViewTest, TheSwitchesShowWhatIsStoredNotWhatTheDisplayHolds) {
    sim.userDefaults().setBool(std::string("DisplayEnableRight_") + kName, false);
    openPopup();
    done(user.toggle(MenuBarView::kRightSideName));
    EXPECT_EQ(stored(std::string("DisplayEnableRight_") + kName), Value(true));
    EXPECT_TRUE(Static::mouseInDisplay->activateSide[1]);
}

// One slide prints "sensivity changed" twice. The last value, 15, ends up both in Static and saved
// as a double.
TEST_F(MenuBarViewTest, OneDragOfTheSliderPrintsTwiceAndKeepsTheLastValue) {
    openPopup();
    done(user.slide("Sensivity:", 15));
    EXPECT_EQ(count("sensivity changed"), 2u);
    EXPECT_EQ(Static::Sensivity, 15.0);
    EXPECT_EQ(stored("Sensivity"), Value(15.0));
}

// From 14, two steps up end at 15, so 15 is the upper end. The value is saved as an integer, and
// the stepper prints no sensivity line.
TEST_F(MenuBarViewTest, TheStepperStopsAtItsEndsAndSavesEveryUse) {
    Static::MaxApps = 14;
    openPopup();
    done(user.step("Max apps:", +1));
    done(user.step("Max apps:", +1));
    EXPECT_EQ(Static::MaxApps, 15);
    EXPECT_EQ(stored("MaxApps"), Value(std::int64_t{15}));
    EXPECT_NE(user.findControl("Max apps: 15"), nullptr) << "the label shows the value";
    EXPECT_EQ(count("sensivity changed"), 0u);
}

// member points at the Static flag that the labelled toggle drives; key is where the same value is
// saved.
struct OptionCase {
    const char* label;
    const char* key;
    bool* member;
};

class MenuBarOptionTest : public MenuBarViewTest, public ::testing::WithParamInterface<OptionCase> {};

// Whatever the flag held before, one toggle must flip it and save the flipped value.
TEST_P(MenuBarOptionTest, AnOptionToggleWritesItsMemberAndItsKey) {
    const auto& c = GetParam();
    const bool before = *c.member;
    openPopup();
    done(user.toggle(c.label));
    EXPECT_EQ(*c.member, !before);
    EXPECT_EQ(stored(c.key), Value(!before));
}

INSTANTIATE_TEST_SUITE_P(Options, MenuBarOptionTest,
                         ::testing::Values(OptionCase{"Dock mouse slowing", "EnableDockMouseSlowering",
                                                      &Static::EnableDockMouseSlowering},
                                           OptionCase{"Disable on dock side", "DisableOnDockSide",
                                                      &Static::DisableOnDockSide},
                                           OptionCase{"Require acceleration", "EnableRequiredAcceleration",
                                                      &Static::EnableRequiredAcceleration}));

// All three links open in order, but only Help and the maker link print the browser line, hence a
// count of 2.
TEST_F(MenuBarViewTest, TheLinksOpenTheirPagesAndOnlyTheBrowserLinksSaySo) {
    openPopup();
    done(user.press("Review!"));
    EXPECT_EQ(count("default browser was successfully opened"), 0u);
    done(user.press("Help"));
    done(user.press(MenuBarView::kMaker));
    EXPECT_EQ(desktop.openedURLs(),
              (std::vector<std::string>{"https://apps.apple.com/app/id" +
                                            std::to_string(links::kStoreIdentifier) + "?action=write-review",
                                        links::kHelpSite, links::kMakerSite}));
    EXPECT_EQ(count("default browser was successfully opened"), 2u);
}

// Empty text, text without a scheme, a scheme starting with a digit and a URL holding a space are
// each refused, and nothing is opened.
TEST_F(MenuBarViewTest, AnInvalidLinkOpensNothing) {
    for (const char* link : {"", "no scheme here", "1http://x", "https://a b"})
        EXPECT_FALSE(MenuBarView::openInBrowser(link)) << link;
    EXPECT_TRUE(desktop.openedURLs().empty());
}

// Hovering in and then out leaves one cursor on the stack, so the two calls balance.
TEST_F(MenuBarViewTest, HoveringOverTheAboutBlockShowsThePointingHand) {
    MenuBarView::aboutHover(true);
    EXPECT_EQ(sim.cursors().current(), platform::Cursors::Kind::PointingHand);
    MenuBarView::aboutHover(false);
    EXPECT_EQ(sim.cursors().current(), platform::Cursors::Kind::Arrow);
    EXPECT_EQ(sim.cursors().depth(), 1u);
}

TEST_F(MenuBarViewTest, QuitAsksTheApplicationToTerminate) {
    openPopup();
    done(user.press("Quit"));
    EXPECT_EQ(desktop.terminateRequests(), 1);
}

// The notice depends on the flag at the moment make runs, so clearing the flag afterwards leaves
// an already made popup still showing it.
TEST_F(MenuBarViewTest, TheNoticeShowsWhilePermissionWasMissingWhenThePopupWasMade) {
    const auto granted = MenuBarView::make();
    Static::ScreenRecordingUnauthorized = true;
    const auto missing = MenuBarView::make();
    EXPECT_EQ(platform::ui::textOf(*granted->body()).find("No screen recording permission."),
              std::string::npos);
    EXPECT_NE(platform::ui::textOf(*missing->body()).find("No screen recording permission."),
              std::string::npos);
    Static::ScreenRecordingUnauthorized = false;
    EXPECT_NE(platform::ui::textOf(*missing->body()).find("No screen recording permission."),
              std::string::npos)
        << "an open popup keeps what it read";
}

// With no display chosen, make returns nothing, and the OpenAtStartup write that a first opening
// performs does not happen.
TEST_F(MenuBarViewTest, WithoutAChosenDisplayNothingIsMadeOrSaved) {
    Static::mouseInDisplay.reset();
    EXPECT_FALSE(MenuBarView::make());
    EXPECT_FALSE(stored("OpenAtStartup"));
}

}  // namespace
}  // namespace vantorel::testing
