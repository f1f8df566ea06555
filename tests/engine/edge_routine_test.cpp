#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim/sim_running_application.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Point;
using platform::Rect;

// One display of 1000 x 800 points at backing scale 2 (so the side zones are 70 points
// deep and t = 0.55 points), with a desktop picture and the preview attached.
class EdgeRoutineTest : public EngineFixture {
protected:
    void SetUp() override { setUpScreens(); }
    virtual void setUpScreens() {
        screen(1, Rect{0, 0, 1000, 800}, 2, std::nullopt, dockVisible);
        startDrivenByHand();
    }
    // The ticks are run by hand here: the poll timer is stopped.
    void startDrivenByHand() {
        start();
        manager->timerMouse->invalidate();
        runIdle();
        giveDesktopPicture();
        d = display(1);
    }
    // One tick, as the poll queues it, then whatever it queued.
    void tick(double x, double y) {
        d->mouseIn = true;
        d->updateOverscreen(Point{x, y});
        runIdle();
    }
    // A pointer that stands still at (x, y): no speed, and a smoothed point on it.
    void standAt(double x, double y) {
        d->prevMouse = Point{x, y};
        d->mouseScarf = Point{x, y};
    }

    std::optional<Rect> dockVisible;
    std::shared_ptr<Display> d;
};

TEST_F(EdgeRoutineTest, HeldPushRevealsTheStripByHalvesOfTheRest) {
    tick(600, 400);
    EXPECT_EQ(d->side, -1);
    EXPECT_TRUE(d->windowHidden);  // the first hide request on the record hides it
    tick(0, 400);                  // a fast move onto the left side: the prediction overshoots
    EXPECT_EQ(d->side, 0);
    EXPECT_EQ(d->sideToClose, 0);
    EXPECT_EQ(d->aboveBy, 1);
    EXPECT_EQ(d->aboveByPixels, 150);
    EXPECT_FALSE(d->windowHidden);
    // Once as the size first rises, twice from the show, once from the refresh it queues.
    EXPECT_EQ(store->configureWindowRuns, 4u);
    EXPECT_EQ(linesStartingWith("show on window no"), (std::vector<std::string>{"show on window no 1"}));
    EXPECT_EQ(d->forcedWindowChecks, 1u);
    std::vector<double> amounts;
    for (int i = 0; i < 4; ++i) {
        tick(0, 400);
        amounts.push_back(d->aboveByPixels);
    }
    EXPECT_EQ(amounts, (std::vector<double>{225, 262.5, 281.25, 290.625}));
    EXPECT_EQ(store->configureWindowRuns, 4u);
    EXPECT_EQ(d->forcedWindowChecks, 1u);
    ASSERT_TRUE(camera());
    EXPECT_DOUBLE_EQ(camera()->x, cameraXAfterLeftSlide(290.625));
    EXPECT_EQ(camera()->y, 0);
    EXPECT_EQ(d->batteryDivider, 2.0);
}

TEST_F(EdgeRoutineTest, ClosingStripHalvesUntilItResetsBelowOnePoint) {
    d->windowHidden = false;
    d->aboveByPixels = 300;
    d->sideToClose = 0;
    d->activateNewApp = true;  // also keeps the pointer where it is
    standAt(500, 400);
    std::vector<double> amounts;
    std::vector<bool> hidden;
    for (int i = 0; i < 9; ++i) {
        tick(500, 400);
        amounts.push_back(d->aboveByPixels);
        hidden.push_back(d->windowHidden);
    }
    EXPECT_EQ(amounts, (std::vector<double>{150, 75, 37.5, 18.75, 9.375, 4.6875, 2.34375, 1.171875, 0}));
    EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, false, false, false, false, false, true}));
    EXPECT_EQ(d->sideToClose, -1);
    EXPECT_FALSE(d->activateNewApp);
    EXPECT_EQ(d->side, -1);
    EXPECT_EQ(camera(), (platform::Vector3{0, 0, 7.15}));
    // A steady amount queues no further move.
    displaceCamera();
    tick(500, 400);
    EXPECT_EQ(camera(), kDisplacedCamera);
}

TEST_F(EdgeRoutineTest, CameraMoveAppliesTheAmountWhenItsTaskRuns) {
    d->aboveByPixels = 0;
    d->side = 0;
    d->sideToClose = 0;
    standAt(-10, 400);
    for (int i = 0; i < 2; ++i) {
        d->mouseIn = true;
        d->updateOverscreen(Point{-10, 400});
    }
    runIdle();
    ASSERT_TRUE(camera());
    EXPECT_DOUBLE_EQ(camera()->x, cameraXAfterLeftSlide(225));
}

// Guards: what a tick writes when it ends early.
TEST_F(EdgeRoutineTest, WithoutScreenRecordingPermissionATickWritesNothing) {
    Static::ScreenRecordingUnauthorized = true;
    d->ready = false;
    tick(10, 400);
    EXPECT_FALSE(d->ready);
    EXPECT_EQ(d->prevMouse, (Point{0, 0}));
    EXPECT_EQ(d->checkForUpdateFrontmostApp, 0);
    EXPECT_FALSE(d->windowHidden);
}

TEST_F(EdgeRoutineTest, WithoutADesktopPictureOnlyReadyIsWritten) {
    manager->curDekstop = nullptr;
    d->ready = true;
    tick(10, 400);
    EXPECT_FALSE(d->ready);
    EXPECT_EQ(d->prevMouse, (Point{0, 0}));
    EXPECT_EQ(d->batteryDivider, 1.0);
    EXPECT_FALSE(d->windowHidden);
}

struct OffDisplayCase {
    const char* what;
    bool mouseIn;
    bool fullscreen;
};

class EdgeRoutineOffDisplayTest : public EdgeRoutineTest,
                                  public ::testing::WithParamInterface<OffDisplayCase> {};

TEST_P(EdgeRoutineOffDisplayTest, HidesAShownOverlayAndKeepsTheAmount) {
    d->aboveBy = 0.7;
    d->aboveByPixels = 80;
    d->prevMouse = Point{5, 5};
    d->isFullscreen = GetParam().fullscreen;
    d->mouseIn = GetParam().mouseIn;
    d->updateOverscreen(Point{10, 400});
    EXPECT_TRUE(d->ready);
    EXPECT_EQ(d->aboveBy, 0) << GetParam().what;
    EXPECT_TRUE(d->windowHidden) << GetParam().what;
    EXPECT_EQ(d->aboveByPixels, 80) << GetParam().what;
    EXPECT_EQ(d->prevMouse, (Point{5, 5})) << GetParam().what;
    EXPECT_EQ(d->avgSpeed, 1.0) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineOffDisplayTest,
                         ::testing::Values(OffDisplayCase{"pointer off the display", false, false},
                                           OffDisplayCase{"a full-screen window", true, true}));

// A screen locker or the screen saver, before a push or while the strip is out: nothing of
// the strip shows until the screen is unlocked, and then a push shows it as ever.
class EdgeRoutineLockedScreenTest : public EdgeRoutineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EdgeRoutineLockedScreenTest, NoPushShowsTheStripUntilTheScreenIsUnlocked) {
    const bool whileOut = GetParam();
    const std::vector<std::string> oneShow{"show on window no 1"};
    tick(600, 400);
    if (whileOut) {
        tick(0, 400);
        ASSERT_FALSE(d->windowHidden);
    }
    desktop.setScreenLocked(true);
    const std::size_t warps = desktop.warpCount();
    for (int i = 0; i < 6; ++i) {
        tick(i % 2 == 0 ? 600 : 0, 400);
        EXPECT_TRUE(d->windowHidden) << "tick " << i;
        EXPECT_EQ(d->aboveByPixels, 0) << "tick " << i;
    }
    EXPECT_EQ(linesStartingWith("show on window no"), whileOut ? oneShow : std::vector<std::string>{});
    EXPECT_EQ(desktop.warpCount(), warps) << "the pointer is not pushed back by a strip that is not out";

    desktop.setScreenLocked(false);
    tick(600, 400);
    EXPECT_TRUE(d->windowHidden) << "the unlock itself brings nothing out";
    tick(0, 400);
    EXPECT_FALSE(d->windowHidden);
    EXPECT_EQ(linesStartingWith("show on window no").size(), whileOut ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(LockedBeforeThePushOrWhileOut, EdgeRoutineLockedScreenTest, ::testing::Bool());

// Asking whether the screen is locked may take the input for an instant: a hidden overlay asks
// once, right before it shows, and a shown one only reads what was reported.
TEST_F(EdgeRoutineTest, TheLockIsAskedOnlyRightBeforeAShow) {
    for (const double x : {600.0, 500.0, 20.0, 20.0, 600.0}) tick(x, 400);  // in and out of the zone
    EXPECT_EQ(desktop.screenLockAsks(), 0u);
    tick(0, 400);
    ASSERT_FALSE(d->windowHidden);
    EXPECT_EQ(desktop.screenLockAsks(), 1u);
    for (int i = 0; i < 5; ++i) tick(0, 400);
    EXPECT_FALSE(d->windowHidden);
    EXPECT_EQ(desktop.screenLockAsks(), 1u);
}

TEST_F(EdgeRoutineTest, FirstTickMeasuresFromTheOrigin) {
    tick(300, 400);
    EXPECT_EQ(d->maxAccumulate, 350);
    EXPECT_DOUBLE_EQ(d->avgSpeed, (500.0 + 60) / 61);
    EXPECT_DOUBLE_EQ(d->maxSpeed, (1 + (500.0 + 60) / 61) * 0.5);
    EXPECT_EQ(d->mouseScarf, (Point{300, 400}));
    EXPECT_EQ(d->prevMouse, (Point{300, 400}));
    EXPECT_DOUBLE_EQ(d->scarfWeight, 0.01);
}

TEST_F(EdgeRoutineTest, FrontApplicationIsReadOnTheFirstTickAndEveryTenth) {
    manager->curDisplay = d;
    d->windowHidden = true;  // no hide hands the recorded application back meanwhile
    desktop.launchApp(platform::sim::AppSetup{5, "First", std::nullopt, std::nullopt});
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 21; ++i) {
        if (i == 1) desktop.launchApp(platform::sim::AppSetup{6, "Second", std::nullopt, std::nullopt});
        if (i == 11) desktop.launchApp(platform::sim::AppSetup{7, "Third", std::nullopt, std::nullopt});
        tick(500, 400);
        seen.push_back(d->curFrontApp ? d->curFrontApp->processIdentifier() : -1);
    }
    EXPECT_EQ(seen[0], 5);
    EXPECT_EQ(seen[9], 5);
    EXPECT_EQ(seen[10], 6);
    EXPECT_EQ(seen[19], 6);
    EXPECT_EQ(seen[20], 7);
}

struct SideCase {
    const char* what;
    Point p;
    int initialSide;
    std::array<bool, 4> switches;
    int expectedSide;
};

class EdgeRoutineSideTest : public EdgeRoutineTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(EdgeRoutineSideTest, ChoosesTheFirstEnabledSideInReach) {
    const auto& c = GetParam();
    d->activateSide = c.switches;
    d->side = c.initialSide;
    standAt(c.p.x, c.p.y);
    tick(c.p.x, c.p.y);
    EXPECT_EQ(d->side, c.expectedSide) << c.what;
}

constexpr std::array<bool, 4> kAll{true, true, true, false};
constexpr std::array<bool, 4> kNoLeft{false, true, true, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRoutineSideTest,
    ::testing::Values(SideCase{"within 35 x scale points of the left", Point{69.9, 400}, -1, kAll, 0},
                      SideCase{"just outside the left zone", Point{70, 400}, -1, kAll, -1},
                      SideCase{"right", Point{940, 400}, -1, kAll, 1},
                      SideCase{"bottom", Point{500, 60}, -1, kAll, 2},
                      SideCase{"top never", Point{500, 790}, -1, kAll, -1},
                      SideCase{"left switched off", Point{30, 400}, -1, kNoLeft, -1},
                      SideCase{"corner: the left side first", Point{30, 30}, -1, kAll, 0},
                      SideCase{"corner with the left switched off: no candidate", Point{30, 30}, -1, kNoLeft,
                               -1},
                      SideCase{"an active bottom side stays in the corner", Point{30, 30}, 2, kAll, 2},
                      SideCase{"an active bottom side is left in the corner without the left", Point{30, 30},
                               2, kNoLeft, -1},
                      SideCase{"never from one side straight to another", Point{940, 400}, 0, kAll, 0}));

TEST_F(EdgeRoutineTest, DisabledDockSideEndsTheTickAfterTheRefresh) {
    Static::DisableOnDockSide = true;  // the Dock is at the bottom: the visible frame starts at y 70
    standAt(500, 100);
    tick(500, 50);
    EXPECT_EQ(d->side, 2);
    EXPECT_TRUE(renderRequested());
    EXPECT_EQ(d->prevMouse, (Point{500, 100}));
    EXPECT_EQ(d->aboveBy, 0);
    tick(500, 0);
    EXPECT_EQ(d->prevMouse, (Point{500, 100}));
    EXPECT_EQ(d->aboveByPixels, 0);
    EXPECT_TRUE(renderRequested());
}

TEST_F(EdgeRoutineTest, WithoutAMainScreenThereIsNoDockSide) {
    Static::DisableOnDockSide = true;
    desktop.setNoMainScreen();
    standAt(500, 100);
    tick(500, 50);
    EXPECT_EQ(d->side, 2);
    EXPECT_EQ(d->prevMouse, (Point{500, 50}));
}

// Which side is the Dock side, seen through "Disable on dock side": a tick at the Dock side
// ends before it measures anything, so the pointer's last place stays where it was.
struct DockSideCase {
    const char* what;
    Rect visible;                                // display 1's visible frame (its frame: 0, 0, 1000, 800)
    std::optional<Rect> mainFrame, mainVisible;  // a main screen beside display 1, if any
    bool noMainScreen;
    int dockSide;
};

void PrintTo(const DockSideCase& c, std::ostream* os) { *os << c.what; }

class EdgeRoutineDockSideTest : public EdgeRoutineTest, public ::testing::WithParamInterface<DockSideCase> {
protected:
    void setUpScreens() override {
        const auto& c = GetParam();
        screen(1, Rect{0, 0, 1000, 800}, 2, std::nullopt, c.visible);
        if (c.mainFrame) {
            screen(2, *c.mainFrame, 2, std::nullopt, c.mainVisible);
            desktop.setMainScreen(2);
        }
        if (c.noMainScreen) desktop.setNoMainScreen();
        startDrivenByHand();
    }
};

TEST_P(EdgeRoutineDockSideTest, OnlyASideThatAPanelNarrowsIsTheDockSide) {
    const auto& c = GetParam();
    Static::DisableOnDockSide = true;
    const Point atSide[] = {Point{30, 400}, Point{970, 400}, Point{500, 30}};
    for (int s = 0; s < 3; ++s) {
        d->side = -1;
        const Point at = atSide[s];
        d->prevMouse = Point{at.x + 0.5, at.y + 0.5};
        d->mouseScarf = at;
        tick(at.x, at.y);
        ASSERT_EQ(d->side, s) << c.what;
        EXPECT_EQ(d->prevMouse == at, s != c.dockSide) << c.what << ": side " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRoutineDockSideTest,
    ::testing::Values(
        DockSideCase{"the visible frame is the whole frame: none", Rect{0, 0, 1000, 800}, {}, {}, false, -1},
        DockSideCase{"only a menu bar at the top: none", Rect{0, 0, 1000, 776}, {}, {}, false, -1},
        DockSideCase{"narrower at the bottom", Rect{0, 70, 1000, 706}, {}, {}, false, 2},
        DockSideCase{"narrower on the left", Rect{70, 0, 930, 776}, {}, {}, false, 0},
        DockSideCase{"narrower on the right", Rect{0, 0, 930, 776}, {}, {}, false, 1},
        DockSideCase{"no main screen", Rect{0, 70, 1000, 706}, {}, {}, true, -1},
        DockSideCase{"a main screen beside, lower, whole", Rect{0, 0, 1000, 800},
                     Rect{1000, -100, 1200, 1000}, Rect{1000, -100, 1200, 1000}, false, -1},
        DockSideCase{"a main screen beside, lower, narrower on its right", Rect{0, 0, 1000, 800},
                     Rect{1000, -100, 1200, 1000}, Rect{1000, -100, 1130, 1000}, false, 1},
        DockSideCase{"a main screen beside, lower, narrower at its bottom", Rect{0, 0, 1000, 800},
                     Rect{1000, -100, 1200, 1000}, Rect{1000, -30, 1200, 930}, false, 2}));

// A quick move onto the end of a side where a panel stands along the next side (a tray in
// the top right corner) starts no push; the same move elsewhere on that side does.
struct PanelStretchCase {
    const char* what;
    Rect visible;  // the frame is 0, 0, 1000, 800
    Point from;
    Point to;
    int side;
    bool pushes;
};

void PrintTo(const PanelStretchCase& c, std::ostream* os) { *os << c.what; }

class EdgeRoutinePanelStretchTest : public EdgeRoutineTest,
                                    public ::testing::WithParamInterface<PanelStretchCase> {
protected:
    void setUpScreens() override {
        dockVisible = GetParam().visible;
        EdgeRoutineTest::setUpScreens();
    }
};

TEST_P(EdgeRoutinePanelStretchTest, NoPushStartsBesideAPanelAlongTheNextSide) {
    const auto& c = GetParam();
    standAt(c.from.x, c.from.y);
    d->maxSpeed = 1;
    tick(c.to.x, c.to.y);
    ASSERT_EQ(d->side, c.side) << c.what;
    EXPECT_EQ(d->sideToClose == c.side, c.pushes) << c.what;
    EXPECT_EQ(d->aboveBy > 0, c.pushes) << c.what;
}

constexpr Rect kTopPanel{0, 0, 1000, 776};

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRoutinePanelStretchTest,
    ::testing::Values(PanelStretchCase{"right side, beside a panel at the top", kTopPanel, Point{600, 600},
                                       Point{999.5, 790}, 1, false},
                      PanelStretchCase{"right side, lower down", kTopPanel, Point{600, 700},
                                       Point{999.5, 700}, 1, true},
                      PanelStretchCase{"right side, just below the panel", kTopPanel, Point{600, 775},
                                       Point{999.5, 775}, 1, true},
                      PanelStretchCase{"right side, predicted into the panel's stretch", kTopPanel,
                                       Point{600, 700}, Point{999.5, 775.5}, 1, false},
                      PanelStretchCase{"left side, beside a Dock at the bottom", Rect{0, 70, 1000, 706},
                                       Point{400, 60}, Point{0.5, 60}, 0, false},
                      PanelStretchCase{"bottom side, beside a panel on the left", Rect{100, 0, 900, 800},
                                       Point{80, 400}, Point{80, 0.5}, 2, false},
                      PanelStretchCase{"bottom side, beside a panel on the right", Rect{0, 0, 900, 800},
                                       Point{910, 400}, Point{910, 0.5}, 2, false},
                      PanelStretchCase{"bottom side, past a panel on the left", Rect{100, 0, 900, 800},
                                       Point{300, 400}, Point{300, 0.5}, 2, true},
                      PanelStretchCase{"a panel along the pushed side itself", Rect{0, 0, 930, 800},
                                       Point{600, 400}, Point{999.5, 400}, 1, true}));

TEST_F(EdgeRoutineTest, EveryTickWithAnActiveSideRendersTheRootView) {
    standAt(500, 400);
    tick(500, 400);
    EXPECT_FALSE(renderRequested());
    tick(40, 400);
    EXPECT_TRUE(renderRequested());
    tick(40, 400);
    EXPECT_TRUE(renderRequested());
}

// A fast move from (600, 400) straight onto the right side's edge, one tick.
struct PushStartCase {
    const char* what;
    bool secondScreenToTheRight;
    double maxSpeed;  // the smoothed top speed before the move
    bool requireAcceleration;
    bool activateNewApp;
    bool pushes;
};

class EdgeRoutinePushStartTest : public EdgeRoutineTest, public ::testing::WithParamInterface<PushStartCase> {
protected:
    void setUpScreens() override {}
};

TEST_P(EdgeRoutinePushStartTest, StartsOnlyPastAFreeSideWithAcceleration) {
    const auto& c = GetParam();
    screen(1, Rect{0, 0, 1000, 800});
    if (c.secondScreenToTheRight) screen(2, Rect{1000, 0, 1000, 800});
    startDrivenByHand();
    Static::EnableRequiredAcceleration = c.requireAcceleration;
    standAt(600, 400);
    d->maxSpeed = c.maxSpeed;
    d->activateNewApp = c.activateNewApp;
    tick(999, 400);
    EXPECT_EQ(d->side, 1) << c.what;
    EXPECT_EQ(d->aboveBy > 0, c.pushes) << c.what;
    EXPECT_EQ(d->sideToClose == 1, c.pushes) << c.what;
    EXPECT_EQ(d->forcedWindowChecks, c.pushes ? 1u : 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRoutinePushStartTest,
    ::testing::Values(PushStartCase{"a free edge", false, 1, true, false, true},
                      PushStartCase{"another screen continues there", true, 1, true, false, false},
                      PushStartCase{"too slow for the top speed", false, 1000, true, false, false},
                      PushStartCase{"too slow, acceleration not required", false, 1000, false, false, false},
                      PushStartCase{"fast enough, acceleration not required", false, 1, false, false, true},
                      PushStartCase{"an application is being brought forward", false, 1, true, true, false}));

TEST_F(EdgeRoutineTest, NoPushWhileAnApplicationIsBroughtForwardEvenDuringAPush) {
    d->side = 0;
    d->sideToClose = 0;
    d->activateNewApp = true;
    standAt(-20, 400);
    tick(-20, 400);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_EQ(d->aboveByPixels, 0);
}

// aboveBy follows the overshoot of the predicted point past the side, in points / 5.
struct OvershootCase {
    double x;  // the predicted point equals the pointer: it stands still
    double aboveBy;
};

class EdgeRoutineOvershootTest : public EdgeRoutineTest,
                                 public ::testing::WithParamInterface<OvershootCase> {};

TEST_P(EdgeRoutineOvershootTest, AmountIsTheOvershootOverFivePoints) {
    d->side = 0;
    d->sideToClose = 0;
    d->aboveBy = 0.3;
    standAt(GetParam().x, 400);
    tick(GetParam().x, 400);
    EXPECT_DOUBLE_EQ(d->aboveBy, GetParam().aboveBy) << "x " << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineOvershootTest,
                         ::testing::Values(OvershootCase{-5, 1}, OvershootCase{-2.5, 0.5},
                                           OvershootCase{-1, 0.2}, OvershootCase{-12, 1}, OvershootCase{0, 0},
                                           OvershootCase{3, 0}));

TEST_F(EdgeRoutineTest, ForcedWindowCheckOnEveryRiseFromZero) {
    Static::Sensivity = 0;  // no smoothing: the predicted point is the compensated one
    d->side = 0;
    d->sideToClose = 0;
    tick(-2.5, 400);  // aboveBy 0.5: first check; aboveByPixels 75
    EXPECT_EQ(d->forcedWindowChecks, 1u);
    tick(100, 400);  // compensated point 25 inside: aboveBy back to 0; 37.5
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_EQ(d->sideToClose, 0);
    tick(30, 400);  // compensated point -7.5: rises again
    EXPECT_EQ(d->aboveBy, 1);
    EXPECT_EQ(d->forcedWindowChecks, 2u);
    EXPECT_EQ(d->windowChecks, 2u);
}

TEST_F(EdgeRoutineTest, AmountBetweenZeroAndOnePointResetsThePush) {
    d->aboveByPixels = 0.5;
    d->aboveBy = 0.4;
    d->sideToClose = 0;
    d->activateNewApp = true;
    standAt(500, 400);
    tick(500, 400);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_EQ(d->aboveByPixels, 0);
    EXPECT_EQ(d->sideToClose, -1);
    EXPECT_FALSE(d->activateNewApp);
}

TEST_F(EdgeRoutineTest, LeavingSchedulesOneDelayedHideThatReturningCancels) {
    d->windowHidden = false;
    d->side = 0;
    d->sideToClose = 0;
    d->aboveBy = 1;
    d->aboveByPixels = 300;
    standAt(500, 400);
    const auto pending = loop().pendingCount();
    tick(500, 400);
    EXPECT_EQ(d->side, -1);
    EXPECT_TRUE(d->timerHideWindowStarted);
    EXPECT_EQ(loop().pendingCount(), pending + 1);
    tick(500, 400);
    EXPECT_EQ(loop().pendingCount(), pending + 1);  // no second timer
    displaceCamera();
    tick(40, 400);  // back in the left zone before it fires
    EXPECT_EQ(d->side, 0);
    EXPECT_FALSE(d->timerHideWindowStarted);
    EXPECT_EQ(d->sideToClose, -1);  // a new push needs the push test again
    // The side was closed and opened again: the camera was moved along the left-right line.
    ASSERT_TRUE(camera());
    EXPECT_NE(camera(), kDisplacedCamera);
    EXPECT_EQ(camera()->y, 0);
    runFor(0.8);
    EXPECT_FALSE(d->windowHidden);
}

TEST_F(EdgeRoutineTest, DelayedHideHidesWhenStillPending) {
    d->windowHidden = false;
    d->side = 0;
    d->sideToClose = 0;
    d->aboveByPixels = 300;
    standAt(500, 400);
    tick(500, 400);
    runFor(0.74);
    EXPECT_FALSE(d->windowHidden);
    runFor(0.02);
    EXPECT_TRUE(d->windowHidden);
    EXPECT_FALSE(d->timerHideWindowStarted);
}

// The pointer correction of a closing strip: part of each change goes back to the pointer,
// toward the side; the warp takes top-left coordinates (y flipped on the 800-point screen).
struct CompensationCase {
    const char* what;
    int side;
    double amountBefore;  // aboveByPixels before the tick; aboveBy is 0, so it halves
    Point compensationBefore;
    std::optional<Point> warpTarget;  // global points; none: no warp
    Point compensationAfter;
};

class EdgeRoutineCompensationTest : public EdgeRoutineTest,
                                    public ::testing::WithParamInterface<CompensationCase> {};

TEST_P(EdgeRoutineCompensationTest, HandsPartOfTheChangeBackToThePointer) {
    const auto& c = GetParam();
    desktop.placePointer(Point{500, 400});
    d->sideToClose = c.side;
    d->aboveByPixels = c.amountBefore;
    d->compensateAboveByCursor = c.compensationBefore;
    standAt(500, 400);
    tick(500, 400);
    if (c.warpTarget) {
        ASSERT_EQ(desktop.warpCount(), 1u) << c.what;
        EXPECT_EQ(*desktop.lastWarp(), (Point{c.warpTarget->x, 800 - c.warpTarget->y})) << c.what;
        EXPECT_EQ(desktop.pointerLocation(), *c.warpTarget) << c.what;
        EXPECT_EQ(d->prevMouse, *c.warpTarget) << c.what;
        EXPECT_EQ(d->alterMouse, 0) << c.what;
        EXPECT_EQ(desktop.cursorHides(), 1) << c.what;
        EXPECT_EQ(desktop.cursorShows(), 1) << c.what;
    } else {
        EXPECT_EQ(desktop.warpCount(), 0u) << c.what;
        EXPECT_EQ(d->alterMouse, 2) << c.what;
    }
    EXPECT_EQ(d->compensateAboveByCursor, c.compensationAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeRoutineCompensationTest,
    ::testing::Values(
        CompensationCase{"left: toward the left", 0, 100, Point{0, 0}, Point{462.5, 400}, Point{0, 0}},
        CompensationCase{"right: toward the right", 1, 100, Point{0, 0}, Point{537.5, 400}, Point{0, 0}},
        CompensationCase{"bottom: downwards", 2, 100, Point{0, 0}, Point{500, 362.5}, Point{0, 0}},
        CompensationCase{"below t: kept for later", 0, 2, Point{0.5, 0}, std::nullopt, Point{-0.25, 0}},
        CompensationCase{"larger than 1.5 x the change: dropped", 0, 2, Point{-1.0, 7}, std::nullopt,
                         Point{0, 7}},
        CompensationCase{"the other axis keeps its part", 0, 100, Point{0, 3}, Point{462.5, 400},
                         Point{0, 3}}));

TEST_F(EdgeRoutineTest, OpeningCompensationKeepsSmallRemaindersForTheNextChange) {
    // A push under way on the left side with the pointer standing still: each change of
    // the amount hands 0.75 of it back to the pointer, away from the side.
    Static::Sensivity = 0;  // the predicted point is the compensated one
    const double x = 98.325;
    desktop.placePointer(Point{x, 400});
    d->side = 0;
    d->sideToClose = 0;
    d->aboveByPixels = 100;
    standAt(x, 400);
    tick(x, 400);  // overshoot 1.675: aboveBy 0.335, the amount grows by 0.25
    EXPECT_NEAR(d->aboveByPixels, 100.25, 1e-9);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_NEAR(d->compensateAboveByCursor.x, 0.1875, 1e-9);  // below t: kept
    tick(x, 400);  // overshoot 1.925: aboveBy 0.385, the amount grows by 7.625
    ASSERT_EQ(desktop.warpCount(), 1u);
    EXPECT_NEAR(d->prevMouse.x, x + 0.1875 + 0.75 * 7.625, 1e-9);
    EXPECT_EQ(d->prevMouse.y, 400);
    EXPECT_EQ(d->compensateAboveByCursor.x, 0);
}

TEST_F(EdgeRoutineTest, OpeningCompensationLargerThanTheChangeAllowsIsDropped) {
    d->side = 0;
    d->sideToClose = 0;
    d->aboveBy = 1;
    d->aboveByPixels = 299;
    standAt(0, 400);
    tick(0, 400);  // change 0.5: 0.375 < t, kept
    EXPECT_DOUBLE_EQ(d->compensateAboveByCursor.x, 0.375);
    tick(0, 400);  // change 0.25: 0.5625 > 1.5 x 0.25, dropped
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->compensateAboveByCursor.x, 0);
}

TEST_F(EdgeRoutineTest, NoCompensationAtTheFullAmount) {
    d->side = 0;
    d->sideToClose = 0;
    d->aboveBy = 1;
    d->aboveByPixels = 300;
    d->alterMouse = 2;  // a request left by an earlier tick
    standAt(0, 400);
    tick(0, 400);
    EXPECT_EQ(d->aboveByPixels, 300);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->alterMouse, 2);
}

TEST_F(EdgeRoutineTest, WarpWithinTOfThePointerIsNotMade) {
    // While an application is brought forward the change asks for a warp without offset.
    d->sideToClose = 0;
    d->aboveByPixels = 100;
    d->activateNewApp = true;
    d->compensateAboveByCursor = Point{3, 3};
    standAt(500, 400);
    tick(500, 400);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->alterMouse, 2);
    EXPECT_EQ(d->compensateAboveByCursor, (Point{0, 0}));
}

TEST_F(EdgeRoutineTest, NoRequestClearsTheCompensation) {
    d->compensateAboveByCursor = Point{0.3, 0};
    d->accumulatedAboveByDiff = -0.4;
    standAt(500, 400);
    tick(500, 400);
    EXPECT_EQ(d->compensateAboveByCursor, (Point{0, 0}));
    EXPECT_EQ(d->accumulatedAboveByDiff, 0);
}

// The Dock slow-down: a move straight toward the Dock side, 15 units away, is pushed back.
struct DockCase {
    const char* what;
    Rect visible;  // the main screen's visible frame tells the Dock side
    int side;
    Point from;
    Point to;
    Point target;  // where the warp puts the pointer (global points)
};

class EdgeRoutineDockTest : public EdgeRoutineTest, public ::testing::WithParamInterface<DockCase> {
protected:
    void setUpScreens() override {
        dockVisible = GetParam().visible;
        EdgeRoutineTest::setUpScreens();
    }
};

TEST_P(EdgeRoutineDockTest, PushesTheApproachingPointerBack) {
    const auto& c = GetParam();
    Static::EnableDockMouseSlowering = true;
    desktop.placePointer(c.to);
    d->side = c.side;
    d->maxSpeed = 100;
    standAt(c.from.x, c.from.y);
    tick(c.to.x, c.to.y);
    // alongLine: 15 units from the side, plus the move (10) times speed / top speed.
    const double tracked = 15 + 10 * (10 / d->maxSpeed);
    EXPECT_DOUBLE_EQ(d->alongLine->aboveBy, tracked) << c.what;
    ASSERT_EQ(desktop.warpCount(), 1u) << c.what;
    const double r = tracked / 20;
    const double push = 19 * (1 - r * r * r);
    EXPECT_NEAR(d->prevMouse.x, c.target.x == c.to.x ? c.to.x : c.to.x + (c.target.x > c.to.x ? push : -push),
                1e-9)
        << c.what;
    EXPECT_NEAR(d->prevMouse.y, c.target.y == c.to.y ? c.to.y : c.to.y - push, 1e-9) << c.what;
    EXPECT_EQ(d->alterMouse, 0) << c.what;
    EXPECT_EQ(d->accumulatedAboveByDiff, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineDockTest,
                         ::testing::Values(DockCase{"Dock on the left: pushed right", Rect{70, 0, 930, 776},
                                                    0, Point{40, 400}, Point{30, 400}, Point{31, 400}},
                                           DockCase{"Dock on the right: pushed left", Rect{0, 0, 930, 776}, 1,
                                                    Point{960, 400}, Point{970, 400}, Point{969, 400}},
                                           DockCase{"Dock at the bottom: moved down", Rect{0, 70, 1000, 706},
                                                    2, Point{500, 40}, Point{500, 30}, Point{500, 29}}));

TEST_F(EdgeRoutineTest, NoSlowDownOnASideWithoutTheDock) {
    Static::EnableDockMouseSlowering = true;  // the Dock is at the bottom
    d->side = 0;
    d->maxSpeed = 100;
    standAt(40, 400);
    tick(30, 400);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->alterMouse, 0);
}

TEST_F(EdgeRoutineTest, SlowDownIgnoresMovesAlongTheSide) {
    Static::EnableDockMouseSlowering = true;
    d->side = 2;
    d->maxSpeed = 100;
    d->accumulatedAboveByDiff = -0.3;
    standAt(500, 40);
    tick(510, 39);  // mostly along the bottom
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->accumulatedAboveByDiff, 0);
}

// Bad input: nothing crashes, nothing turns into NaN.
TEST_F(EdgeRoutineTest, NonFiniteLocationGivesNoTick) {
    for (const Point p : {Point{std::nan(""), 400}, Point{10, -INFINITY}}) {
        tick(p.x, p.y);
        EXPECT_FALSE(d->ready);
        EXPECT_EQ(d->prevMouse, (Point{0, 0}));
        EXPECT_EQ(d->mouseScarf, (Point{0, 0}));
        EXPECT_EQ(d->avgSpeed, 1.0);
    }
}

struct SensivityCase {
    double sensivity;
    double weight;
};

class EdgeRoutineSensivityTest : public EdgeRoutineTest,
                                 public ::testing::WithParamInterface<SensivityCase> {};

TEST_P(EdgeRoutineSensivityTest, UnusableSmoothingWeightIsTheBuiltInOne) {
    Static::Sensivity = GetParam().sensivity;
    tick(600, 400);
    tick(0, 400);
    tick(0, 400);
    EXPECT_EQ(d->scarfWeight, GetParam().weight);
    for (const double v : {d->mouseScarf.x, d->mouseScarf.y, d->maxSpeed, d->aboveBy, d->aboveByPixels})
        EXPECT_TRUE(std::isfinite(v)) << "Sensivity " << GetParam().sensivity;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineSensivityTest,
                         ::testing::Values(SensivityCase{15, 0.015}, SensivityCase{-1000, 0.01},
                                           SensivityCase{-5000, 0.01}, SensivityCase{std::nan(""), 0.01},
                                           SensivityCase{INFINITY, 0.01}, SensivityCase{-900, 0.01},
                                           SensivityCase{-500, 0.01}, SensivityCase{-499, -0.499},
                                           SensivityCase{0, 0}));

// A stored sensitivity that would make the smoothing swing further out on every tick
// (weights from -0.5 down) leaves the edge working: a walk toward the left side and a
// brisk step onto it open the strip.
TEST_F(EdgeRoutineTest, AHandEditedSensitivityLeavesTheEdgeWorking) {
    for (const double sensivity : {-900.0, -500.0, 10.0}) {
        SCOPED_TRACE(sensivity);
        Static::Sensivity = sensivity;
        d->side = d->sideToClose = -1;
        d->aboveBy = d->aboveByPixels = 0;
        d->maxSpeed = 1;
        standAt(900, 400);
        for (double x = 880; x >= 400; x -= 20) tick(x, 400);
        tick(0, 400);
        EXPECT_TRUE(std::isfinite(d->mouseScarf.x));
        EXPECT_EQ(d->side, 0);
        EXPECT_EQ(d->sideToClose, 0);
        EXPECT_GT(d->aboveBy, 0);
        d->hideOverlayWindow();
        runIdle();
    }
}

class EdgeRoutineZeroScreenTest : public EdgeRoutineTest, public ::testing::WithParamInterface<Rect> {
protected:
    void setUpScreens() override {}
};

TEST_P(EdgeRoutineZeroScreenTest, ScreenWithoutAreaGetsNoTick) {
    screen(1, GetParam());
    startDrivenByHand();
    manager->curDisplay = d;
    manager->updateMousePosition(Point{0, 0.5});  // the only screen: the current display ticks
    runIdle();
    EXPECT_TRUE(d->mouseIn);
    EXPECT_EQ(d->prevMouse, (Point{0, 0}));
    EXPECT_EQ(d->side, -1);
    EXPECT_EQ(d->aboveByPixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineZeroScreenTest,
                         ::testing::Values(Rect{0, 0, 0, 800}, Rect{0, 0, 1000, 0}));

}  // namespace
}  // namespace vantorel::testing_engine

namespace vantorel::testing_engine {
namespace {

// Reaching a side again while the previous strip still closes slides the old side's camera
// back. Here the left strip closes at its full size and the pointer arrives fast at the
// right side, where its compensated point lies past the edge: the new push holds the size at
// 300 points, so no other camera move follows, and only the slide-back moves the camera.
TEST_F(EdgeRoutineTest, ReachingASideWhileTheStripClosesSlidesTheOldSidesCameraBack) {
    d->windowHidden = false;
    d->sideToClose = 0;
    d->aboveByPixels = 300;
    standAt(900, 400);
    displaceCamera();
    tick(960, 400);
    EXPECT_EQ(d->side, 1);
    EXPECT_EQ(d->sideToClose, 1);  // the push on the right side passed its test
    EXPECT_EQ(d->aboveByPixels, 300);
    EXPECT_EQ(camera(), (platform::Vector3{0, 0, kDisplacedCamera.z}));
}

// The compensated point lies past the active side by the revealed size: left and bottom
// subtract it, right adds it. Without smoothing the predicted point is the compensated one,
// here 2 points past the side: aboveBy = 2 x scale / 5.
struct CompensatedSideCase {
    const char* what;
    int side;
    Point pointer;  // 98 points inside the side, with 100 points revealed
};

class EdgeRoutineCompensatedSideTest : public EdgeRoutineTest,
                                       public ::testing::WithParamInterface<CompensatedSideCase> {};

TEST_P(EdgeRoutineCompensatedSideTest, TheRevealedSizeMovesThePointPastTheSide) {
    const auto& c = GetParam();
    Static::Sensivity = 0;
    d->side = d->sideToClose = c.side;
    d->aboveByPixels = 100;
    d->aboveBy = 0.5;
    standAt(c.pointer.x, c.pointer.y);
    tick(c.pointer.x, c.pointer.y);
    EXPECT_DOUBLE_EQ(d->aboveBy, 0.4) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineCompensatedSideTest,
                         ::testing::Values(CompensatedSideCase{"left", 0, Point{98, 400}},
                                           CompensatedSideCase{"right", 1, Point{902, 400}},
                                           CompensatedSideCase{"bottom", 2, Point{500, 98}}));

// Above 0.8 the amount follows the compensated point itself, and within a point of the side
// (the distance truncated to 0, inside or past) it counts as 1 past: 2 / 5 at scale 2.
struct NearSideCase {
    double x;  // the compensated point is x - 100
    double aboveBy;
};

class EdgeRoutineNearSideTest : public EdgeRoutineTest, public ::testing::WithParamInterface<NearSideCase> {};

TEST_P(EdgeRoutineNearSideTest, WithinAPointOfTheSideAFullPushCountsAsOnePointPast) {
    d->side = d->sideToClose = 0;
    d->aboveByPixels = 100;
    d->aboveBy = 0.9;
    standAt(GetParam().x + 40, 400);  // the prediction would lie far inside
    tick(GetParam().x, 400);
    EXPECT_DOUBLE_EQ(d->aboveBy, GetParam().aboveBy) << "x " << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeRoutineNearSideTest,
                         ::testing::Values(NearSideCase{100.5, 0.4}, NearSideCase{99.5, 0.4},
                                           NearSideCase{102.5, 0}, NearSideCase{94, 1},
                                           NearSideCase{96, 0.8}));

// Below its peak the smoothed top speed sinks toward the smoothed speed by the weight
// Sensivity x 0.00001, and not at all while the smoothed speed is at most 1.
TEST_F(EdgeRoutineTest, TheTopSpeedDecaysSlowlyTowardTheSmoothedSpeed) {
    struct Case {
        double avgSpeedBefore;
        double speed;
    };
    for (const Case c : {Case{5, 10}, Case{0.5, 0}}) {
        d->maxSpeed = 100;
        d->avgSpeed = c.avgSpeedBefore;
        standAt(500, 400);
        tick(500 + c.speed, 400);
        const double avg = (c.speed + c.avgSpeedBefore * 60) / 61;
        EXPECT_DOUBLE_EQ(d->avgSpeed, avg);
        const double w = 0.01 * 0.01;
        EXPECT_DOUBLE_EQ(d->maxSpeed, avg > 1 ? (100 + avg * w) / (w + 1) : 100) << c.avgSpeedBefore;
    }
}

// The slow-down acts on a move toward the Dock side only: the same move away from it, as
// straight across the side, asks for no push-back.
TEST_F(EdgeRoutineTest, TheSlowDownIgnoresAMoveAwayFromTheDock) {
    Static::EnableDockMouseSlowering = true;  // the Dock is at the bottom
    d->side = 2;
    d->maxSpeed = 100;
    standAt(500, 30);
    tick(500, 40);
    EXPECT_EQ(d->alterMouse, 0);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_DOUBLE_EQ(d->alongLine->aboveBy, 20 - 10 * (10 / d->maxSpeed));
}

// The push-back starts only within 20 units of the Dock side (r above 1 ends the tick, the
// request waiting), and a push-back too small to warp is kept and added to the next one.
TEST_F(EdgeRoutineTest, ThePushBackWaitsBeyondItsZoneAndKeepsSmallRemainders) {
    Static::EnableDockMouseSlowering = true;
    dockVisible = std::nullopt;
    d->side = 2;
    d->maxSpeed = 100;
    desktop.placePointer(Point{500, 44});
    standAt(500, 54);
    tick(500, 44);  // 22 units away, tracked 23: r > 1
    EXPECT_EQ(d->alterMouse, 1);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_EQ(d->accumulatedAboveByDiff, 0);

    desktop.placePointer(Point{500, 37.8});
    standAt(500, 47.8);
    tick(500, 37.8);  // tracked about 19.9: 19 x (1 - 0.995^3) is below t, kept
    EXPECT_NEAR(d->alongLine->aboveBy, 19.9, 1e-3);
    const double r1 = d->alongLine->aboveBy / 20;
    const double first = 19 * (1 - r1 * r1 * r1);
    EXPECT_EQ(desktop.warpCount(), 0u);
    EXPECT_NEAR(d->accumulatedAboveByDiff, -first, 1e-9);

    desktop.placePointer(Point{500, 27.8});
    tick(500, 27.8);  // tracked about 14.9: the kept part goes with this one
    const double r2 = d->alongLine->aboveBy / 20;
    ASSERT_EQ(desktop.warpCount(), 1u);
    EXPECT_NEAR(d->prevMouse.y, 27.8 - first - 19 * (1 - r2 * r2 * r2), 1e-9);
    EXPECT_EQ(d->accumulatedAboveByDiff, 0);
}

// The correction of a changing strip scales with how far the pointer is below its top
// speed: f = 1 - speed / maxSpeed. A pointer faster than its top speed turns the correction
// of an opening strip toward the side, and such a correction is never warped.
TEST_F(EdgeRoutineTest, TheCorrectionFollowsThePointersSpeed) {
    struct Case {
        const char* what;
        double from;  // the pointer comes from there to x = 95
        bool warped;
    };
    for (const Case c : {Case{"standing still", 95, true}, Case{"slower than the top speed", 100, true},
                         Case{"faster than the top speed", 136, false}}) {
        Static::Sensivity = 0;  // the prediction is the compensated point, 5 points past
        desktop.placePointer(Point{95, 400});
        d->side = d->sideToClose = 0;
        d->aboveBy = 0;
        d->aboveByPixels = 100;
        d->compensateAboveByCursor = Point{0, 0};
        d->maxSpeed = 20;
        d->avgSpeed = 1;
        standAt(c.from, 400);
        const auto warps = desktop.warpCount();
        tick(95, 400);
        ASSERT_EQ(d->aboveByPixels, 200) << c.what;
        const double f = std::min(1.0, 1 - (c.from - 95) / d->maxSpeed);
        if (c.warped) {
            ASSERT_EQ(desktop.warpCount(), warps + 1) << c.what;
            EXPECT_NEAR(d->prevMouse.x, 95 + 0.75 * f * 100, 1e-9) << c.what;
            EXPECT_EQ(d->compensateAboveByCursor.x, 0) << c.what;
        } else {
            EXPECT_EQ(desktop.warpCount(), warps) << c.what;
            EXPECT_NEAR(d->compensateAboveByCursor.x, 0.75 * f * 100, 1e-9) << c.what;
            EXPECT_LT(d->compensateAboveByCursor.x, 0) << c.what;
        }
    }
}

// Two screens of different heights: a warp on screen 2, which is not the primary screen,
// lands at the target point there (window-list y counted from the primary's top).
class EdgeRoutineSecondScreenTest : public EdgeRoutineTest {
protected:
    void setUpScreens() override {
        screen(1, Rect{0, 0, 1000, 800});
        screen(2, Rect{1000, 0, 1200, 600}, 1);
        startDrivenByHand();
        d = display(2);
    }
};

TEST_F(EdgeRoutineSecondScreenTest, AWarpLandsAtTheTargetOnThatScreen) {
    desktop.placePointer(Point{1500, 300});
    d->sideToClose = 1;
    d->aboveByPixels = 100;
    standAt(1500, 300);
    tick(1500, 300);  // the right strip closes by 50: 37.5 points back toward the side
    ASSERT_EQ(desktop.warpCount(), 1u);
    EXPECT_EQ(*desktop.lastWarp(), (Point{1537.5, 800 - 300}));
    EXPECT_EQ(desktop.pointerLocation(), (Point{1537.5, 300}));
}

}  // namespace
}  // namespace vantorel::testing_engine
