/*
 * Tests for DisplaysManager, each run on simulated screens from EngineFixture: screen() adds a
 * display and start() builds the manager. runIdle() and runFor() then advance the simulated loop,
 * so queued work and timers run only when a test asks. The tests cover the starting fields and
 * when the recorder's capture preview gets attached. They also cover what a Space change resets
 * and which application updateFrontApp records. The last two cover the one-second first refresh
 * and that dropping the manager stops its timer and Space observer.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_running_application.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Point;
using platform::Rect;

// Adds nothing to EngineFixture, so each test gets a fresh desktop, recorder and store.
class DisplaysManagerTest : public EngineFixture {};

// Checks the fields before any queued work has run, which is why start(false) is used and nothing
// is idled.
TEST_F(DisplaysManagerTest, FieldsStartAsTheTableSays) {
    screen(1, Rect{0, 0, 1000, 800});
    start(false);
    EXPECT_TRUE(manager->timerMouse && manager->timerMouse->isValid() && manager->timerMouse->repeats());
    // The mouse poll repeats every 1/45 of a second, about 22 ms per tick.
    EXPECT_EQ(manager->timerMouse->interval(), platform::fromSeconds(1.0 / 45));
    EXPECT_EQ(manager->curMouseLoc, (Point{0, 0}));
    EXPECT_FALSE(manager->curDisplay);
    EXPECT_FALSE(manager->curDekstop);
    EXPECT_EQ(manager->mainBarHeight, 24.0);
    EXPECT_EQ(manager->mainScale, 2.0);
    EXPECT_FALSE(manager->contentView);
    EXPECT_FALSE(manager->window);
    EXPECT_EQ(manager->displays.size(), 1u);
    EXPECT_FALSE(manager->capturePreview);
    EXPECT_EQ(manager->screens.size(), 1u);
}

TEST_F(DisplaysManagerTest, AttachesTheRecordersPreviewOnceTheRootViewIsThere) {
    screen(1, Rect{0, 0, 1000, 800});
    start();
    // Checked before runIdle: the attachment is queued work, not part of start().
    EXPECT_FALSE(manager->capturePreview);  // queued, after the initialisers returned
    runIdle();
    ASSERT_TRUE(manager->capturePreview);
    // The same preview: its copies share their cells.
    manager->capturePreview->moveCamera(1, 42);
    const auto position = recorder->capturePreview().cameraPosition();
    ASSERT_TRUE(position);
    // The stored camera x is the offset divided by the capture view's screen height, so 42 reads
    // back as 42 / screenHeight.
    EXPECT_DOUBLE_EQ(position->x, 42 / manager->capturePreview->captureView->screenHeight());
}

struct AttachSkipCase {
    const char* what;
    bool rootView;
    bool recorder;
};

class AttachSkipTest : public EngineFixture, public ::testing::WithParamInterface<AttachSkipCase> {};

// Attaching the root view again after the first idle pass and running two more seconds still gives
// no preview, so the skip holds for the whole run.
TEST_P(AttachSkipTest, PreviewStaysAbsentForTheRun) {
    screen(1, Rect{0, 0, 1000, 800});
    start(false);
    if (GetParam().rootView) attachRootView(GetParam().recorder);
    runIdle();
    EXPECT_FALSE(manager->capturePreview) << GetParam().what;
    if (GetParam().rootView) attachRootView(true);
    runFor(2);
    EXPECT_FALSE(manager->capturePreview) << GetParam().what;
}

// Covers both skip paths: no root-view copy at all, and a root view attached without the recorder.
INSTANTIATE_TEST_SUITE_P(Cases, AttachSkipTest,
                         ::testing::Values(AttachSkipCase{"no root-view copy", false, false},
                                           AttachSkipCase{"no recorder", true, false}));

TEST_F(DisplaysManagerTest, SpaceChangeResetsTheCurrentDisplaysStripAndSpace) {
    screen(1, Rect{0, 0, 1000, 800});
    ASSERT_TRUE(desktop.setSpaces(2, 1));
    start();
    recorder->availableDisplays = {CaptureDisplay{1}};
    const auto app = desktop.launchApp(platform::sim::AppSetup{42, "Editor", std::nullopt, std::nullopt});
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    const auto d = display(1);
    // A strip half out, so the test can see the Space change clear aboveBy, aboveByPixels and
    // currentSpaceId.
    d->aboveBy = 1;
    d->aboveByPixels = 225;
    d->currentSpaceId = 17;
    d->curFrontApp = app;
    // Raising the rate first makes the new stream's rate show the restart.
    captureAtHighRate();  // so that the low-rate start of the Space change shows
    const auto streamsBefore = captureStreams().size();

    ASSERT_TRUE(desktop.switchSpace(2));
    runIdle();
    EXPECT_EQ(linesStartingWith("space did change"), (std::vector<std::string>{"space did change"}));
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_EQ(d->aboveByPixels, 0);
    EXPECT_EQ(d->currentSpaceId, -1);
    EXPECT_FALSE(d->curPlaceholder);
    EXPECT_EQ(d->curFrontApp, app);  // the strip was out: the front application stays
    ASSERT_EQ(captureStreams().size(), streamsBefore + 1);
    EXPECT_TRUE(captureStreams().back()->running());
    // A new running stream at the low-rate interval TimeValue{1, 5} shows that the Space change
    // restarted capture.
    EXPECT_EQ(captureStreams().back()->configuration.minimumFrameInterval, (platform::TimeValue{1, 5}));
}

struct FrontAppCase {
    const char* what;
    bool current;                          // a current display exists
    double stripOut;                       // its aboveByPixels
    bool programFront;                     // this program is the front application
    bool given;                            // the caller names the application (pid 7)
    std::optional<std::int32_t> expected;  // pid of curFrontApp afterwards (none: absent)
};

class UpdateFrontAppTest : public EngineFixture, public ::testing::WithParamInterface<FrontAppCase> {};

// The display starts with pid 3 recorded, so an unchanged record shows as 3 in the table below.
TEST_P(UpdateFrontAppTest, RecordsTheApplicationToHandTheFocusBackTo) {
    const auto& c = GetParam();
    screen(1, Rect{0, 0, 1000, 800});
    start();
    const auto before = desktop.launchApp(platform::sim::AppSetup{3, "Before", std::nullopt, std::nullopt});
    const auto front = desktop.launchApp(platform::sim::AppSetup{5, "Front", std::nullopt, std::nullopt});
    const auto named = desktop.launchApp(platform::sim::AppSetup{7, "Named", std::nullopt, std::nullopt});
    ASSERT_TRUE(desktop.activateApp(c.programFront ? platform::sim::SimDesktop::kProgramPid : 5));
    const auto d = display(1);
    d->curFrontApp = before;
    // Only the "not without a current display" case leaves curDisplay unset.
    if (c.current) manager->curDisplay = d;
    d->aboveByPixels = c.stripOut;
    manager->updateFrontApp(c.given ? named : nullptr);
    if (c.expected) {
        ASSERT_TRUE(d->curFrontApp) << c.what;
        EXPECT_EQ(d->curFrontApp->processIdentifier(), *c.expected) << c.what;
    } else {
        EXPECT_FALSE(d->curFrontApp) << c.what;
    }
}

// Five cases: the front app (5), a named app (7), and three that keep the old record (3). The kept
// ones are this program in front, a strip 0.5 points out, and no current display.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFrontAppTest,
    ::testing::Values(FrontAppCase{"the front application", true, 0, false, false, 5},
                      FrontAppCase{"the given application", true, 0, true, true, 7},
                      FrontAppCase{"never this program", true, 0, true, false, 3},
                      FrontAppCase{"not while the strip is out", true, 0.5, false, false, 3},
                      FrontAppCase{"not without a current display", false, 0, false, false, 3}));

TEST_F(DisplaysManagerTest, FirstRefreshAfterOneSecondThenCaptureAtTheLowRate) {
    screen(1, Rect{0, 0, 1000, 800});
    start();
    recorder->availableDisplays = {CaptureDisplay{1}};
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    EXPECT_FALSE(manager->curDekstop);
    captureAtHighRate();  // so that the low-rate start shows
    const auto streamsBefore = captureStreams().size();
    // 0.99 plus 0.02 brackets the one-second mark: no new stream just before it, one just after.
    runFor(0.99);
    EXPECT_EQ(captureStreams().size(), streamsBefore);
    runFor(0.02);
    // No desktop picture and no built-in resource here: nothing to load, capture asked again.
    ASSERT_EQ(captureStreams().size(), streamsBefore + 1);
    EXPECT_TRUE(captureStreams().back()->running());
    EXPECT_EQ(captureStreams().back()->configuration.minimumFrameInterval, (platform::TimeValue{1, 5}));
}

TEST_F(DisplaysManagerTest, DroppedManagerTakesItsTimersAndObserverWithIt) {
    screen(1, Rect{0, 0, 1000, 800});
    ASSERT_TRUE(desktop.setSpaces(2, 1));
    start();
    // Weak pointers observe the manager and display 1 without keeping them alive.
    std::weak_ptr<DisplaysManager> weak = manager;
    std::weak_ptr<Display> record = display(1);
    // Dismantling the root view's copy first removes its reference to the manager, so reset() can
    // drop the last owner.
    manager->contentView->dismantle();  // the root view's copy refers back to the manager
    manager.reset();
    runIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(record.expired());
    ASSERT_TRUE(desktop.switchSpace(2));
    // Fifty seconds gives any leftover timer or observer ample time to log a Space change if it
    // still existed.
    runFor(50);
    EXPECT_TRUE(linesStartingWith("space did change").empty());
}

}  // namespace
}  // namespace vantorel::testing_engine
