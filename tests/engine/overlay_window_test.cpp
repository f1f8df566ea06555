// The overlay's life cycle on a display: the focus it takes and hands back, and the capture
// rate that follows it.

#include <gtest/gtest.h>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/sim/sim_capture.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/scene/app_node.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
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

    // Finder's record on the display with one window that has a snapshot, so that a show
    // builds a strip with one card.
    void rememberFinderWithSnapshot() {
        auto app = Display::AppWindows::make(desktop.app(501), d);
        app->title = "Finder";
        auto win = Display::AppWindows::Window::make(app, 11, std::nullopt);
        win->lastRect = Rect{0, 0, 800, 500};
        win->widthHeightRatio = 1.6;
        win->lastPreview = platform::Image::solid(16, 10, {200, 200, 200, 255});
        app->windows[11] = win;
        d->apps[501] = app;
    }
    // The diffuse contents of every card of the strip.
    std::vector<platform::MaterialProperty::Contents> cardContents() const {
        std::vector<platform::MaterialProperty::Contents> out;
        const auto& strip = manager->capturePreview->captureView->listApp;
        if (!strip) return out;
        for (const auto& [key, group] : *strip)
            for (const auto& card : group->windows)
                out.push_back(card->geometry->firstMaterial()->diffuse.contents);
        return out;
    }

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

TEST_F(OverlayWindowTest, AHideWithNoFrontApplicationStillDeactivatesTheProgram) {
    d->showOverlayWindow();
    runIdle();
    ASSERT_EQ(frontPid(), 1000);
    d->curFrontApp = nullptr;
    d->hideOverlayWindow();
    EXPECT_EQ(frontPid(), 501);  // the application in front before the program took the focus
}

// The window goes to the screen's current origin with the size the record holds, and the
// backing scale is read again, whatever the record last read from the screen.
TEST_F(OverlayWindowTest, AShowPlacesTheWindowAtTheScreensOriginAndReadsTheScale) {
    manager->window = platform::current().windows->makeWindow(Rect{0, 0, 10, 10}, 0);
    d->frame = Rect{300, 200, 1000, 700};  // as if the screen had moved since
    d->scale = 1;
    d->showOverlayWindow();
    EXPECT_EQ(manager->window->frame(), (Rect{0, 0, 1000, 700}));
    EXPECT_EQ(d->scale, 2);
    EXPECT_TRUE(manager->window->isVisible());
    EXPECT_EQ(manager->window->level(), platform::WindowLevel::MainMenu + 1);
}

TEST_F(OverlayWindowTest, TheCardsGoBlackWhenCaptureDropsTo5) {
    rememberFinderWithSnapshot();
    d->side = 1;
    d->showOverlayWindow();
    d->side = -1;
    runIdle();
    const auto shown = cardContents();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<platform::ImageRef>(shown[0]));
    d->hideOverlayWindow();
    runFor(0.9);
    EXPECT_EQ(cardContents(), shown);
    runFor(0.2);
    EXPECT_DOUBLE_EQ(runningRate(), 5);
    EXPECT_EQ(cardContents(), (std::vector<platform::MaterialProperty::Contents>{platform::Color::black()}));
}

// The second after a hide finds the pointer in a side's zone without a push: capture stays
// at 25 frames per second while it stays there, and returns to 5 as soon as the display is
// idle again; a push in the meantime ends the wait, and the later hide starts its own.
TEST_F(OverlayWindowTest, TheReturnTo5WaitsUntilTheDisplayIsIdle) {
    rememberFinderWithSnapshot();
    d->showOverlayWindow();
    runIdle();
    d->hideOverlayWindow();
    d->side = 1;  // near the right side, nothing revealed
    runFor(3.5);
    EXPECT_DOUBLE_EQ(runningRate(), 25);
    d->side = -1;
    runFor(1.0);
    EXPECT_DOUBLE_EQ(runningRate(), 5);
    EXPECT_EQ(cardContents(), (std::vector<platform::MaterialProperty::Contents>{platform::Color::black()}));
}

TEST_F(OverlayWindowTest, AShowDuringTheWaitEndsItAndTheNextHideStartsItsOwn) {
    d->showOverlayWindow();
    runIdle();
    d->hideOverlayWindow();
    d->side = 1;
    runFor(1.5);  // the first check found the side active
    d->showOverlayWindow();
    runFor(0.3);
    d->hideOverlayWindow();
    d->side = -1;
    runFor(0.9);  // the waiting check of the first hide would fall in here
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

// Two screens side by side, the pointer on screen 1 when the program starts.
class OverlayTwoScreensTest : public OverlayWindowTest {
protected:
    void SetUp() override {
        screen(1, Rect{0, 0, 1440, 900});
        screen(2, Rect{1440, 0, 1440, 900});
        desktop.launchApp(platform::sim::AppSetup{501, "Finder", std::nullopt, std::nullopt});
        desktop.placePointer(Point{100, 100});
        start();
    }
    // The display the running capture stream captures; 0 when none runs.
    std::uint32_t capturedDisplay() const {
        for (const auto& s : captureStreams())
            if (s->running()) return s->filter.display.displayID;
        return 0;
    }
};

// The first hide of a display starts the 1.0 s check; the pointer moves to screen 2 within
// it, into the zone of its left side. The check of display 1 then finds another display
// current and leaves the capture there.
TEST_F(OverlayTwoScreensTest, CaptureStaysOnTheDisplayThePointerMovedTo) {
    giveDesktopPicture();
    runFor(0.5);
    ASSERT_EQ(manager->curDisplay, display(1));
    desktop.placePointer(Point{1440, 500});
    runFor(3);
    EXPECT_EQ(display(2)->side, 0);
    ASSERT_EQ(manager->curDisplay, display(2));
    EXPECT_EQ(capturedDisplay(), 2u);
    EXPECT_DOUBLE_EQ(runningRate(), 5);
    EXPECT_EQ(linesStartingWith("recording started! display").back(), "recording started! display 2");
}

// Unplugging the screen of the current display while its strip is out closes the strip first:
// the overlay is hidden and the focus goes back to the application recorded for it.
TEST_F(OverlayTwoScreensTest, UnpluggingTheScreenOfAnOpenStripHidesItAndHandsTheFocusBack) {
    desktop.placePointer(Point{2000, 500});
    runFor(1.1);
    manager->timerMouse->invalidate();  // the poll would keep the pushed display current
    d = display(2);
    ASSERT_EQ(manager->curDisplay, d);
    manager->window = platform::current().windows->makeWindow(Rect{0, 0, 10, 10}, 0);
    d->showOverlayWindow();
    runIdle();
    d->side = d->sideToClose = 1;
    d->aboveBy = 1;
    d->aboveByPixels = 300;
    d->curFrontApp = desktop.app(501);
    ASSERT_EQ(frontPid(), 1000);
    ASSERT_TRUE(desktop.disconnectScreen(2));
    manager->initCurrentDisplays();
    EXPECT_EQ(manager->curDisplay, nullptr);
    EXPECT_TRUE(d->windowHidden);
    EXPECT_FALSE(manager->window->isVisible());
    EXPECT_EQ(frontPid(), 501);
}

// A screen that was never current and goes away touches neither the overlay nor the focus.
TEST_F(OverlayTwoScreensTest, UnpluggingAnotherScreenLeavesAnOpenStripAlone) {
    runFor(1.1);
    manager->timerMouse->invalidate();
    d = display(1);
    manager->window = platform::current().windows->makeWindow(Rect{0, 0, 10, 10}, 0);
    d->showOverlayWindow();
    runIdle();
    ASSERT_FALSE(display(2)->windowHidden);  // never hidden, never shown
    ASSERT_TRUE(desktop.disconnectScreen(2));
    manager->initCurrentDisplays();
    EXPECT_FALSE(d->windowHidden);
    EXPECT_TRUE(manager->window->isVisible());
    EXPECT_EQ(frontPid(), 1000);
}

}  // namespace
}  // namespace vantorel::testing_engine
