/*
 * Tests the pointer poll, `manager->updateMousePosition`, and what it leaves behind. It checks
 * which displays get `mouseIn` and which display is published in `Static::mouseInDisplay`. It also
 * checks when the current display changes, which capture streams are stopped and started, and when
 * a tick queued for the idle run updates the current display. Each test lays out screens through
 * the fixture before `start()`. It then polls either directly or through the simulated timer with
 * `runFor`. Work queued by a poll only takes effect at `runIdle()`, so tests check the log lines,
 * the capture streams and the display fields after it.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Point;
using platform::Rect;

// Adds the two-screen layout and a way to make a display current without a poll.
class PointerPollTest : public EngineFixture {
protected:
    // Two screens side by side: 1 at the origin, 2 to its right, lower.
    void sideBySide() {
        screen(1, Rect{0, 0, 1000, 800});
        screen(2, Rect{1000, 0, 800, 600});
        start();
        // Screen 1 spans x 0 to 1000 and y 0 to 800, and screen 2 spans x 1000 to 1800 and y 0 to
        // 600. The capture display list gets one entry per screen id, so a display change finds a
        // capture display to record.
        recorder->availableDisplays = {CaptureDisplay{1}, CaptureDisplay{2}};
    }
    // Setting both the manager's current display and the published one makes the next poll on that
    // display no change. It logs no "display id" line and queues a tick instead.
    void makeCurrent(std::uint32_t id) {
        manager->curDisplay = display(id);
        Static::mouseInDisplay = display(id);
    }
};

// One poll of the parameterized test, with the layout of `sideBySide()` and display 1 current.
struct ChoiceCase {
    const char* what;
    Point p;
    std::optional<std::uint32_t> pushed;  // a display whose strip is out
    std::optional<std::uint32_t> chosen;  // none: no screen holds the point
};

class PointerPollChoiceTest : public PointerPollTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PointerPollChoiceTest, ChoosesTheDisplayUnderThePointer) {
    const auto& c = GetParam();
    sideBySide();
    makeCurrent(1);
    // A nonzero `aboveByPixels` marks that display's strip as out, and that display is chosen
    // wherever the pointer is.
    if (c.pushed) display(*c.pushed)->aboveByPixels = 12;
    manager->updateMousePosition(c.p);
    EXPECT_EQ(manager->curMouseLoc, c.p) << c.what;
    for (const auto& d : manager->displays) {
        // Only the chosen display may have `mouseIn`; with no choice every display must be false.
        const bool expected = c.chosen && displayID(*d->screen) == *c.chosen;
        EXPECT_EQ(d->mouseIn, expected) << c.what << ", display " << displayID(*d->screen);
    }
    // Without a display under the pointer, the published display stays as it was.
    EXPECT_EQ(Static::mouseInDisplay, display(c.chosen.value_or(1))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerPollChoiceTest,
    ::testing::Values(
        ChoiceCase{"inside the first", Point{500, 400}, std::nullopt, 1},
        ChoiceCase{"just left of the shared boundary", Point{999.5, 400}, std::nullopt, 1},
        ChoiceCase{"on the shared boundary: the screen whose minimum edge it is", Point{1000, 400},
                   std::nullopt, 2},
        ChoiceCase{"a bottom-left corner belongs to its screen", Point{1000, 0}, std::nullopt, 2},
        ChoiceCase{"on the top boundary of the topmost screen", Point{500, 800}, std::nullopt, std::nullopt},
        ChoiceCase{"above the lower screen", Point{1200, 700}, std::nullopt, std::nullopt},
        ChoiceCase{"left of every screen", Point{-0.5, 400}, std::nullopt, std::nullopt},
        ChoiceCase{"the pushed display wins over the one under the pointer", Point{1200, 300}, 1, 1},
        ChoiceCase{"the pushed display wins off every screen", Point{-50, 400}, 2, 2}));

// The screens overlap for x 500 to 1000. So 600 lies in both and goes to display 2, the later one,
// while 400 lies only in display 1.
TEST_F(PointerPollTest, OverlappingScreensGoToTheLaterRecord) {
    screen(1, Rect{0, 0, 1000, 800});
    screen(2, Rect{500, 0, 1000, 800});
    start();
    manager->updateMousePosition(Point{600, 400});
    EXPECT_EQ(Static::mouseInDisplay, display(2));
    manager->updateMousePosition(Point{400, 400});
    EXPECT_EQ(Static::mouseInDisplay, display(1));
}

// When both strips are out, both displays get `mouseIn`, but the later display is the one
// published.
TEST_F(PointerPollTest, TheLastPushedDisplayWins) {
    sideBySide();
    display(1)->aboveByPixels = 5;
    display(2)->aboveByPixels = 5;
    manager->updateMousePosition(Point{500, 400});
    EXPECT_EQ(Static::mouseInDisplay, display(2));
    EXPECT_TRUE(display(1)->mouseIn);
    EXPECT_TRUE(display(2)->mouseIn);
}

// With one screen the poll keeps display 1 even at y = 800, outside its frame. The display still
// gets `mouseIn` and a tick, and no display change is logged.
TEST_F(PointerPollTest, SingleScreenKeepsTheCurrentDisplayWithoutTestingContainment) {
    screen(1, Rect{0, 0, 1000, 800});
    start();
    giveDesktopPicture();
    makeCurrent(1);
    manager->updateMousePosition(Point{500, 800});  // its top boundary: outside the frame
    EXPECT_TRUE(display(1)->mouseIn);
    runIdle();
    // The tick stores the pointer location in `prevMouse`, so this shows the tick ran.
    EXPECT_EQ(display(1)->prevMouse, (Point{500, 800}));  // it got its tick
    EXPECT_TRUE(linesStartingWith("display id").empty());
}

TEST_F(PointerPollTest, EachPollOnTheCurrentDisplayQueuesOneTickWithTheLatestLocation) {
    sideBySide();
    giveDesktopPicture();
    makeCurrent(1);
    manager->updateMousePosition(Point{500, 400});
    manager->curMouseLoc = Point{510, 410};  // the tick reads the location when it runs
    runIdle();
    EXPECT_EQ(display(1)->prevMouse, (Point{510, 410}));
    // The tick counter rises by one per tick, so one poll gives exactly 1.
    EXPECT_EQ(display(1)->checkForUpdateFrontmostApp, 1);
}

// With the strip out, the poll timer running and the scene updated on every tick, each tick
// asks the pointer where it is once: the edge routine and the scene go by that one reading.
TEST_F(PointerPollTest, WithTheStripOutEachTickReadsThePointerOnce) {
    screen(1, Rect{0, 0, 1000, 800});
    desktop.launchApp(platform::sim::AppSetup{501, "Finder", std::nullopt, std::nullopt});
    start();
    giveDesktopPicture();
    desktop.placePointer(Point{600, 400});
    // More than a second of the timer lets its polls make display 1 current before the pointer
    // moves.
    runFor(1.1);
    const auto d = display(1);
    ASSERT_EQ(manager->curDisplay, d);
    desktop.placePointer(Point{0, 400});  // a fast move onto the left side, held there
    runFor(0.5);
    ASSERT_FALSE(d->windowHidden);
    ASSERT_TRUE(manager->capturePreview && manager->capturePreview->captureView->listApp);

    const std::size_t reads = sim->pointer().reads();
    const int ticks = d->checkForUpdateFrontmostApp;
    runFor(1.0);
    EXPECT_FALSE(d->windowHidden);
    // The poll timer runs every 1/45 s, so one second gives about 45 ticks; 44 allows for where
    // the window of time falls.
    EXPECT_GE(d->checkForUpdateFrontmostApp - ticks, 44);
    // Exactly one pointer read per tick, so no second read comes from the scene or the edge
    // routine.
    EXPECT_EQ(sim->pointer().reads() - reads,
              static_cast<std::size_t>(d->checkForUpdateFrontmostApp - ticks));
}

// Without a current display, the poll logs the change with the location to at least one decimal
// place. It hides the display's window and later starts a single capture without stopping anything
// first.
TEST_F(PointerPollTest, FirstPollMakesTheDisplayCurrentWithoutAStopRequest) {
    sideBySide();
    manager->updateMousePosition(Point{1200, 300.25});
    EXPECT_EQ(linesStartingWith("display id"), (std::vector<std::string>{"display id 2 (1200.0, 300.25)"}));
    EXPECT_EQ(manager->curDisplay, display(2));
    EXPECT_EQ(Static::mouseInDisplay, display(2));
    EXPECT_TRUE(display(2)->windowHidden);
    runIdle();
    // The reconfigure of the display change, and the restyle of the new display's refresh.
    EXPECT_EQ(store->configureWindowRuns, 2u);
    ASSERT_TRUE(display(2)->scDisplay);
    EXPECT_EQ(display(2)->scDisplay->displayID, 2u);
    EXPECT_EQ(linesStartingWith("starting recording"),
              (std::vector<std::string>{"starting recording on display Optional(2)"}));
    // One stream, on display 2 at 5 frames per second; nothing was stopped.
    ASSERT_EQ(captureStreams().size(), 1u);
    EXPECT_TRUE(captureStreams()[0]->running());
    EXPECT_EQ(captureStreams()[0]->filter.display.displayID, 2u);
    EXPECT_EQ(captureStreams()[0]->configuration.minimumFrameInterval, (platform::TimeValue{1, 5}));
    EXPECT_EQ(recorder->capturePreview().curDisplay(), display(2));
}

// The second poll moves from display 1 to display 2. Stream 0 on display 1 is stopped and a new
// stream 1 is started on display 2.
TEST_F(PointerPollTest, MovingToAnotherDisplayStopsTheOldCaptureAndStartsTheNew) {
    sideBySide();
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    manager->updateMousePosition(Point{1200, 300});
    EXPECT_EQ(manager->curDisplay, display(2));
    runIdle();
    ASSERT_EQ(captureStreams().size(), 2u);
    EXPECT_TRUE(captureStreams()[0]->stopped);
    EXPECT_EQ(captureStreams()[0]->filter.display.displayID, 1u);
    EXPECT_TRUE(captureStreams()[1]->running());
    EXPECT_EQ(captureStreams()[1]->filter.display.displayID, 2u);
    EXPECT_EQ(linesStartingWith("display id"),
              (std::vector<std::string>{"display id 1 (500.0, 400.0)", "display id 2 (1200.0, 300.0)"}));
}

// A poll on a disabled display logs the change and stops the running capture. It publishes display
// 2 but leaves `curDisplay` at display 1.
TEST_F(PointerPollTest, SwitchedOffDisplayNeverBecomesCurrent) {
    sideBySide();
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    display(2)->disable = true;
    for (int i = 0; i < 2; ++i) {
        // Every poll there stops the capture again: start it anew before the second one.
        if (i == 1) {
            // Restarts the stream on display 1 so the second poll has a running capture to stop.
            platform::spawn(recorder->startRecording(true, std::nullopt));
            runIdle();
            ASSERT_EQ(sim->capture().runningStreamCount(), 1u);
        }
        manager->updateMousePosition(Point{1200, 300});
        runIdle();
        EXPECT_EQ(sim->capture().runningStreamCount(), 0u) << "poll " << i;
    }
    EXPECT_EQ(manager->curDisplay, display(1));
    EXPECT_EQ(Static::mouseInDisplay, display(2));
    EXPECT_EQ(captureStreams().size(), 2u);
    // Each of the two polls on display 2 logged once.
    EXPECT_EQ(linesStartingWith("display id 2").size(), 2u);
    // Back on the current display: no restart of its capture.
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    EXPECT_EQ(captureStreams().size(), 2u);
}

// A disabled current display gets no tick, so `prevMouse` keeps its zero start value.
TEST_F(PointerPollTest, CurrentDisplaySwitchedOffGetsNoTick) {
    sideBySide();
    giveDesktopPicture();
    makeCurrent(1);
    display(1)->disable = true;
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    EXPECT_EQ(display(1)->prevMouse, (Point{0, 0}));
    EXPECT_EQ(manager->curDisplay, display(1));
}

// No capture display has id 1 or 2, so after the failed reload nothing records: no `scDisplay` and
// no stream.
TEST_F(PointerPollTest, NoMatchingCaptureDisplayStartsNothing) {
    sideBySide();
    recorder->availableDisplays = {CaptureDisplay{5}};
    desktop.setScreenRecordingPermitted(false);  // the reload fails and keeps that list
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    EXPECT_EQ(linesStartingWith("Failed to get the shareable content: ").size(), 1u);
    EXPECT_TRUE(linesStartingWith("starting recording").empty());
    EXPECT_FALSE(display(1)->scDisplay);
    EXPECT_TRUE(captureStreams().empty());
}

// Two entries have id 1. The one of width 20, later in the list, is the one the display and its
// stream get.
TEST_F(PointerPollTest, TheLastMatchingCaptureDisplayIsPicked) {
    sideBySide();
    recorder->availableDisplays = {CaptureDisplay{1, 10, 10}, CaptureDisplay{2}, CaptureDisplay{1, 20, 20}};
    desktop.setScreenRecordingPermitted(false);  // the reload fails and keeps that list
    manager->updateMousePosition(Point{500, 400});
    runIdle();
    ASSERT_TRUE(display(1)->scDisplay);
    EXPECT_EQ(display(1)->scDisplay->width, 20);
    ASSERT_EQ(captureStreams().size(), 1u);
    EXPECT_EQ(captureStreams()[0]->filter.display.width, 20);
}

// `start(false)` brings up the engine without the root view. The timer does not poll without a
// root view, nor with one whose controller has no recorder.
TEST_F(PointerPollTest, TimerPollsOnlyWithTheRootViewAndItsRecorder) {
    screen(1, Rect{0, 0, 1000, 800});
    start(false);
    desktop.placePointer(Point{100, 100});
    runFor(0.1);
    EXPECT_FALSE(manager->curDisplay);
    attachRootView(false);  // a controller without a recorder
    runFor(0.1);
    EXPECT_FALSE(manager->curDisplay);
    attachRootView(true);
    // Once the recorder is attached, a single timer period of 1/45 s is enough for one poll.
    runFor(1.0 / 45);
    EXPECT_EQ(manager->curDisplay, display(1));
    EXPECT_EQ(manager->curMouseLoc, (Point{100, 100}));
}

// Both a NaN x and an infinite y are ignored. The location, `mouseIn` and `prevMouse` stay as set,
// and no tick runs.
TEST_F(PointerPollTest, NonFiniteLocationLeavesEverythingAsItWas) {
    sideBySide();
    giveDesktopPicture();
    makeCurrent(1);
    manager->curMouseLoc = Point{500, 400};
    display(1)->mouseIn = true;
    for (const Point p : {Point{std::nan(""), 400}, Point{500, INFINITY}}) {
        manager->updateMousePosition(p);
        runIdle();
        EXPECT_EQ(manager->curMouseLoc, (Point{500, 400}));
        EXPECT_TRUE(display(1)->mouseIn);
        EXPECT_EQ(display(1)->prevMouse, (Point{0, 0}));
    }
}

}  // namespace
}  // namespace vantorel::testing_engine
