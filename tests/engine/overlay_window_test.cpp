// The overlay's life cycle on a display: the focus it takes and hands back, and the capture
// rate that follows it.

#include <gtest/gtest.h>

#include "platform/sim/sim_capture.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Point;
using platform::Rect;

class OverlayWindowTest : public EngineFixture {
protected:
    void SetUp() override {
        screen(1, Rect{0, 0, 1440, 900});
        desktop.launchApp(platform::sim::AppSetup{501, "Finder", std::nullopt, std::nullopt});
        start();
        manager->updateMousePosition(Point{500, 400});
        runFor(1.1);  // current display, past the first refresh: capture at 5 frames per second
        d = display(1);
        ASSERT_EQ(manager->curDisplay, d);
        ASSERT_TRUE(d->windowHidden);
    }

    // Frames per second of the running capture stream; 0 when none runs.
    double runningRate() const {
        for (const auto& s : captureStreams())
            if (s->running()) return 1.0 / s->configuration.minimumFrameInterval.seconds();
        return 0;
    }
    int frontPid() const { return desktop.frontApp() ? desktop.frontApp()->processIdentifier() : -1; }

    std::shared_ptr<Display> d;
};

TEST_F(OverlayWindowTest, ShowTakesTheFocusAndCapturesAt25) {
    ASSERT_DOUBLE_EQ(runningRate(), 5);
    d->showOverlayWindow();
    EXPECT_FALSE(d->windowHidden);
    EXPECT_EQ(frontPid(), 1000);  // the program itself
    runIdle();
    EXPECT_DOUBLE_EQ(runningRate(), 25);
    EXPECT_EQ(linesStartingWith("show on window no"), (std::vector<std::string>{"show on window no 1"}));
}

TEST_F(OverlayWindowTest, HideHandsTheFocusBackAndReturnsTo5AfterASecond) {
    d->showOverlayWindow();
    runIdle();
    d->curFrontApp = desktop.app(501);
    d->hideOverlayWindow();
    EXPECT_TRUE(d->windowHidden);
    EXPECT_EQ(d->curFrontApp, nullptr);
    EXPECT_EQ(frontPid(), 501);
    runFor(0.9);
    EXPECT_DOUBLE_EQ(runningRate(), 25);
    runFor(0.2);
    EXPECT_DOUBLE_EQ(runningRate(), 5);
}

TEST_F(OverlayWindowTest, APushWithinTheSecondKeepsTheHighRate) {
    d->showOverlayWindow();
    runIdle();
    d->hideOverlayWindow();
    runFor(0.5);
    d->side = 1;  // a new push has started
    d->aboveByPixels = 150;
    runFor(1.0);
    EXPECT_DOUBLE_EQ(runningRate(), 25);
}

TEST_F(OverlayWindowTest, HidingAHiddenOverlayDoesNothing) {
    d->showOverlayWindow();
    runIdle();
    d->hideOverlayWindow();
    runFor(2);
    ASSERT_DOUBLE_EQ(runningRate(), 5);
    const auto streams = captureStreams().size();
    desktop.activateApp(501);
    d->curFrontApp = desktop.app(501);
    d->hideOverlayWindow();
    EXPECT_EQ(d->curFrontApp, desktop.app(501));  // not consumed
    runFor(2);
    EXPECT_EQ(captureStreams().size(), streams);  // no timer, no capture request
}

// The 0.75 s timer's hide: only while the delayed hide is still pending, and it consumes
// the pending flag either way.
TEST_F(OverlayWindowTest, ADelayedHideActsOnlyWhileItIsPending) {
    for (const bool pending : {false, true}) {
        d->showOverlayWindow();
        runIdle();
        d->timerHideWindowStarted = pending;
        d->delayedHide();
        EXPECT_EQ(d->windowHidden, pending) << "pending " << pending;
        EXPECT_FALSE(d->timerHideWindowStarted) << "pending " << pending;
        d->hideOverlayWindow();
        runIdle();
    }
}

}  // namespace
}  // namespace vantorel::testing_engine
