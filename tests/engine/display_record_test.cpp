/*
 * Tests the per-screen Display record that the engine builds for each simulated screen. The tests
 * cover its default fields and colour space, the main flag tied to display id 1, and how displayID
 * reads NSScreenNumber from a screen's device description. They also cover per-screen switches
 * read from user defaults by localized name, the distanceToSide geometry, the lifetime of the
 * window-check timer and the queued work of newSet. Screens are connected on the simulated desktop
 * before start(), and records are then fetched with display(id).
 */
#include <gtest/gtest.h>

#include "platform/desktop/user_defaults.h"
#include "platform/sim/sim_screen.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Rect;

class DisplayRecordTest : public EngineFixture {};

TEST_F(DisplayRecordTest, NewRecordHoldsTheDefaultsOfItsTable) {
    screen(2, Rect{-1440, 100, 1440, 900}, 1);
    start();
    const auto d = display(2);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->found);
    EXPECT_EQ(d->manager.lock(), manager);
    EXPECT_FALSE(d->isMain);
    EXPECT_EQ(d->frame, (Rect{-1440, 100, 1440, 900}));
    // sizeFrame keeps frame's width and height but moves the origin to 0,0, even for a screen left
    // of and above the origin.
    EXPECT_EQ(d->sizeFrame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(d->scale, 1);
    EXPECT_TRUE(d->apps.empty());
    EXPECT_FALSE(d->scDisplay);
    // scaleCapture is 2.0 although this screen's scale is 1.
    EXPECT_EQ(d->scaleCapture, 2.0);
    EXPECT_FALSE(d->mouseIn);
    EXPECT_FALSE(d->isFullscreen);
    EXPECT_EQ(d->currentSpaceId, -1);
    EXPECT_TRUE(d->spaces.empty());
    EXPECT_FALSE(d->curPlaceholder);
    EXPECT_EQ(d->myAppTitle, "Vantorel");
    EXPECT_EQ(d->lowerTitle, "vantorel");
    // The exclusion list ends with an empty string entry.
    EXPECT_EQ(d->excludedApps,
              (std::vector<std::string>{"Vantorel", "loginwindow", "UserNotificationCenter", "Dock", ""}));
    ASSERT_TRUE(d->contextAvgColor);
    EXPECT_EQ(d->contextAvgColor->workingColorSpace, "sRGB IEC61966-2.1");
    EXPECT_FALSE(d->lastAppWin);
    EXPECT_FALSE(d->previewUpdated);
    EXPECT_FALSE(d->ready);
    EXPECT_EQ(d->curDesktopUrl, std::optional<std::string>("zero"));
    EXPECT_FALSE(d->disable);
    EXPECT_DOUBLE_EQ(d->scarfWeight, 0.01);
    EXPECT_EQ(d->activateOnPixelsLimit, 35);
    EXPECT_EQ(d->moveOnPixels, 0);
    EXPECT_EQ(d->activateOnPixelsLimitSlowering, 20);
    EXPECT_EQ(d->overscreenAboveLimit, 5);
    EXPECT_EQ(d->overscreenSize, 300);
    EXPECT_EQ(d->mouseScarf, (platform::Point{0, 0}));
    EXPECT_EQ(d->side, -1);
    EXPECT_EQ(d->aboveByPixels, 0);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_EQ(d->accumulateWeight, 60);
    EXPECT_EQ(d->maxAccumulate, 0.1);
    EXPECT_EQ(d->avgSpeed, 1.0);
    EXPECT_EQ(d->alterMouse, 0);
    EXPECT_EQ(d->maxSpeed, 1.0);
    EXPECT_FALSE(d->windowHidden);
    EXPECT_FALSE(d->curFrontApp);
    EXPECT_EQ(d->sideToClose, -1);
    EXPECT_FALSE(d->activateNewApp);
    EXPECT_EQ(d->batteryDivider, 1.0);
    EXPECT_FALSE(d->timerHideWindowStarted);
    // Indices 0 to 2 have switches in user defaults (left, right, bottom), so they default to on.
    // Index 3 has no switch and stays off.
    EXPECT_EQ(d->activateSide, (std::array<bool, 4>{true, true, true, false}));
    ASSERT_TRUE(d->alongLine);
    EXPECT_EQ(d->alongLine->aboveBy, 0);
    EXPECT_EQ(d->alongLine->alterBy, 0);
    EXPECT_EQ(d->checkForUpdateFrontmostApp, 0);
}

TEST_F(DisplayRecordTest, ScreenWithoutColourSpaceWorksInDeviceRGB) {
    platform::sim::ScreenSetup setup;
    setup.id = 1;
    setup.frame = Rect{0, 0, 800, 600};
    setup.noColorSpace = true;
    ASSERT_TRUE(desktop.connectScreen(setup));
    start();
    // With no colour space name, the average-colour context falls back to the kDeviceRGB constant
    // instead of the sRGB name.
    EXPECT_EQ(display(1)->contextAvgColor->workingColorSpace, Display::kDeviceRGB);
}

TEST_F(DisplayRecordTest, IsMainFollowsDisplayIdOneNotTheSystemsMainScreen) {
    screen(1, Rect{1000, 0, 800, 600});
    screen(2, Rect{0, 0, 1000, 800});
    // The system's main screen is set to 2, yet isMain goes by display id 1. During start each
    // screen's line is printed twice, both times in list order.
    desktop.setMainScreen(2);
    start();
    EXPECT_TRUE(display(1)->isMain);
    EXPECT_FALSE(display(2)->isMain);
    EXPECT_EQ(linesStartingWith("screen "),
              (std::vector<std::string>{"screen 1 is main true", "screen 2 is main false",
                                        "screen 1 is main true", "screen 2 is main false"}));
}

// One value for the NSScreenNumber key, where absent means the key is left out, and the id
// displayID must return.
struct DisplayIdCase {
    const char* what;
    std::optional<platform::Value> number;  // absent: no key
    std::uint32_t expected;
};

// A minimal screen with a fixed 10 by 10 frame, used to feed displayID chosen device descriptions
// without a simulated desktop.
class FixedScreen final : public platform::Screen {
public:
    explicit FixedScreen(std::optional<platform::Value> number) : number_(std::move(number)) {}
    Rect frame() const override { return Rect{0, 0, 10, 10}; }
    Rect visibleFrame() const override { return frame(); }
    double backingScaleFactor() const override { return 1; }
    Rect convertRectToBacking(const Rect& r) const override { return r; }
    std::string localizedName() const override { return "Fixed"; }
    platform::Dictionary deviceDescription() const override {
        platform::Dictionary d;
        // Without a value the key is left out entirely rather than stored empty, which is the
        // "missing" case.
        if (number_) d["NSScreenNumber"] = *number_;
        return d;
    }
    std::optional<std::string> colorSpaceName() const override { return std::nullopt; }

private:
    std::optional<platform::Value> number_;
};

class DisplayIdTest : public EngineFixture, public ::testing::WithParamInterface<DisplayIdCase> {};

TEST_P(DisplayIdTest, ScreenNumberOrTheMainDisplaysId) {
    // Screen 7 is the main display, so every rejected number falls back to 7.
    screen(7, Rect{0, 0, 100, 100});  // the main display
    install();
    const FixedScreen s(GetParam().number);
    EXPECT_EQ(displayID(s), GetParam().expected) << GetParam().what;
}

// Only whole, non-negative numbers that fit in 32 bits are taken, from integers or from doubles
// without a fraction. For example, 4294967295 is kept, but 4294967296 is one past the 32-bit range
// and gives 7. Negative numbers, fractions, text and Booleans also give 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayIdTest,
    ::testing::Values(DisplayIdCase{"an integer", platform::Value(std::int64_t{3}), 3},
                      DisplayIdCase{"the largest 32-bit number", platform::Value(std::int64_t{4294967295}),
                                    4294967295u},
                      DisplayIdCase{"a double without fraction", platform::Value(2.0), 2},
                      DisplayIdCase{"missing", std::nullopt, 7},
                      DisplayIdCase{"negative", platform::Value(std::int64_t{-1}), 7},
                      DisplayIdCase{"too large", platform::Value(std::int64_t{4294967296}), 7},
                      DisplayIdCase{"a fraction", platform::Value(2.5), 7},
                      DisplayIdCase{"a text", platform::Value("3"), 7},
                      DisplayIdCase{"a Boolean", platform::Value(true), 7}));

TEST_F(DisplayRecordTest, ScreenWithoutNumberSharesTheMainDisplaysId) {
    platform::sim::ScreenSetup setup;
    setup.id = 5;
    setup.frame = Rect{0, 0, 800, 600};
    // Screen 5 has no number and is connected first, so its record is displays[0]. Screen 1,
    // connected after it, is the main display.
    setup.noNumber = true;
    ASSERT_TRUE(desktop.connectScreen(setup));
    screen(1, Rect{800, 0, 800, 600});
    desktop.setMainScreen(1);
    start();
    // The unnumbered screen reports the main display's id 1, so it counts as display 1.
    EXPECT_TRUE(manager->displays[0]->isMain);
    EXPECT_EQ(linesStartingWith("screen ")[0], "screen 1 is main true");
}

// The per-display switches are read by the screen's localized name.
struct SwitchCase {
    const char* what;
    // Key and value pairs saved into the defaults storage before the record is made.
    std::vector<std::pair<std::string, platform::Value>> stored;
    bool disable;
    // The expected activateSide after the switches are read.
    std::array<bool, 4> sides;
};

class DisplaySwitchesTest : public EngineFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DisplaySwitchesTest, ReadByLocalizedName) {
    platform::Dictionary contents;
    for (const auto& [key, value] : GetParam().stored) contents[key] = value;
    // Saving before start() lets the record read the switches when it is created.
    desktop.defaultsStorage()->save(contents);
    // The localized name "Studio" gives the keys their suffix, as in DisableDisplay_Studio.
    screen(3, Rect{0, 0, 1000, 800}, 2, "Studio");
    start();
    const auto d = display(3);
    EXPECT_EQ(d->disable, GetParam().disable) << GetParam().what;
    EXPECT_EQ(d->activateSide, GetParam().sides) << GetParam().what;
}

// The integers 1 and 0 read as true and false. Other integers, text and doubles leave the
// defaults. The suffix must match the localized name exactly and case-sensitively, and the display
// id is not used. A Top switch has no effect, so index 3 stays false.
INSTANTIATE_TEST_SUITE_P(Cases, DisplaySwitchesTest,
                         ::testing::Values(SwitchCase{"empty store", {}, false, {true, true, true, false}},
                                           SwitchCase{
                                               "all switched",
                                               {{"DisableDisplay_Studio", platform::Value(true)},
                                                {"DisplayEnableLeft_Studio", platform::Value(false)},
                                                {"DisplayEnableRight_Studio", platform::Value(false)},
                                                {"DisplayEnableBottom_Studio", platform::Value(false)}},
                                               true,
                                               {false, false, false, false}},
                                           SwitchCase{"numbers 0 and 1 count as Booleans",
                                                      {{"DisableDisplay_Studio", platform::Value(1)},
                                                       {"DisplayEnableRight_Studio", platform::Value(0)}},
                                                      true,
                                                      {true, false, true, false}},
                                           SwitchCase{"other kinds give the defaults",
                                                      {{"DisableDisplay_Studio", platform::Value(2)},
                                                       {"DisplayEnableLeft_Studio", platform::Value("false")},
                                                       {"DisplayEnableBottom_Studio", platform::Value(0.5)}},
                                                      false,
                                                      {true, true, true, false}},
                                           SwitchCase{"another screen's name does not apply",
                                                      {{"DisableDisplay_Display 3", platform::Value(true)},
                                                       {"DisplayEnableLeft_studio", platform::Value(false)}},
                                                      false,
                                                      {true, true, true, false}},
                                           SwitchCase{"no top switch exists",
                                                      {{"DisplayEnableTop_Studio", platform::Value(true)}},
                                                      false,
                                                      {true, true, true, false}}));

// Both screens share the localized name "Twin", so one key switches both. The value is set after
// install() and before start(), when the records read it.
TEST_F(DisplayRecordTest, ScreensWithTheSameNameShareTheirSwitches) {
    screen(1, Rect{0, 0, 1000, 800}, 2, "Twin");
    screen(2, Rect{1000, 0, 1000, 800}, 2, "Twin");
    install();
    platform::current().userDefaults->setBool("DisplayEnableBottom_Twin", false);
    start();
    EXPECT_FALSE(display(1)->activateSide[2]);
    EXPECT_FALSE(display(2)->activateSide[2]);
}

// Frame origin 100,50, size 1000 by 800, scale 2, point 150,90. Side 0 gives (150-100)/2=25 and
// side 1 gives (1100-150)/2=475. Side 2 gives (90-50)/2=20 and side 3 gives (850-90)/2=380. A
// point left of the frame, x=90, gives (90-100)/2=-5.
TEST_F(DisplayRecordTest, DistanceToSideIsPositiveInsideAndDividedByScale) {
    screen(1, Rect{100, 50, 1000, 800}, 2);
    start();
    const auto d = display(1);
    const platform::Point p{150, 90};
    EXPECT_EQ(d->distanceToSide(0, p), 25);
    EXPECT_EQ(d->distanceToSide(1, p), 475);
    EXPECT_EQ(d->distanceToSide(2, p), 20);
    EXPECT_EQ(d->distanceToSide(3, p), 380);
    EXPECT_EQ(d->distanceToSide(0, platform::Point{90, 90}), -5);
}

TEST_F(DisplayRecordTest, WindowCheckTimerDoesNotKeepADroppedRecordAlive) {
    screen(1, Rect{0, 0, 1000, 800});
    screen(2, Rect{1000, 0, 1000, 800});
    start();
    std::weak_ptr<Display> second = display(2);
    // Runs the loop long enough for the window-check timer to be running before the screen goes.
    runFor(0.35);
    ASSERT_TRUE(desktop.disconnectScreen(2));
    manager->initCurrentDisplays();
    // The record is gone once the rescan drops it, so the timer held no strong reference to it.
    EXPECT_TRUE(second.expired());
    runFor(1.0);  // the timer of the dropped record is gone with it
}

TEST_F(DisplayRecordTest, RecordHeldElsewhereStopsItsWindowCheckWhenDropped) {
    screen(1, Rect{0, 0, 1000, 800});
    screen(2, Rect{1000, 0, 1000, 800});
    start();
    // The static pointer keeps the record alive after the manager drops it.
    Static::mouseInDisplay = display(2);
    const auto pendingBefore = loop().pendingCount();
    ASSERT_TRUE(desktop.disconnectScreen(2));
    manager->initCurrentDisplays();
    // Exactly one pending loop item goes when the record is dropped: its window check is stopped
    // even though the record itself survives.
    EXPECT_EQ(loop().pendingCount(), pendingBefore - 1);
}

TEST_F(DisplayRecordTest, NewSetPointsTheSmoothingAtThePointerAndHidesTheOverlay) {
    screen(1, Rect{0, 0, 1000, 800});
    start();
    const auto d = display(1);
    desktop.placePointer(platform::Point{300, 200});
    d->newSet();
    // newSet only queues its work, so nothing changes until the loop runs.
    EXPECT_EQ(d->mouseScarf, (platform::Point{0, 0}));  // queued, not run yet
    runIdle();
    // After the idle run, the smoothing point takes the pointer position and the overlay window is
    // marked hidden.
    EXPECT_EQ(d->mouseScarf, (platform::Point{300, 200}));
    EXPECT_TRUE(d->windowHidden);
}

// rootView is passed to start(), and disable is set on the record before newSet.
struct NewSetSkipCase {
    const char* what;
    bool rootView;
    bool disable;
};

class NewSetSkipTest : public EngineFixture, public ::testing::WithParamInterface<NewSetSkipCase> {};

TEST_P(NewSetSkipTest, ChangesNothing) {
    screen(1, Rect{0, 0, 1000, 800});
    start(GetParam().rootView);
    const auto d = display(1);
    d->disable = GetParam().disable;
    desktop.placePointer(platform::Point{300, 200});
    d->newSet();
    runIdle();
    EXPECT_EQ(d->mouseScarf, (platform::Point{0, 0})) << GetParam().what;
    EXPECT_FALSE(d->windowHidden) << GetParam().what;
}

// newSet leaves the record unchanged both when start() made no root-view copy and when the display
// is switched off.
INSTANTIATE_TEST_SUITE_P(Cases, NewSetSkipTest,
                         ::testing::Values(NewSetSkipCase{"no root-view copy", false, false},
                                           NewSetSkipCase{"switched off", true, true}));

}  // namespace
}  // namespace vantorel::testing_engine
