// Switching to a clicked window's Space: the placeholder of that Space comes forward 0.75 s
// after the click and the window's application another 0.75 s later.

#include <gtest/gtest.h>

#include "src/windowkit/quillon_placeholder.h"
#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

// Sets up one screen whose display is on Space 100. Window 1 of application 501 is on Space 200,
// with a placeholder registered for that Space.
class SpaceSwitchingTest : public WindowModelFixture {
protected:
    void SetUp() override {
        startOneScreen();
        // Stops the pointer timer and the window check before the idle run, so neither runs during
        // the tests' `runFor` calls.
        manager->timerMouse->invalidate();
        d->stopWindowCheck();
        runIdle();
        // Application 502 is front, so a test can tell whether 501 was brought forward.
        desktop.activateApp(502);
        app = record(*d, 501);
        win = windowOf(app, 1);
        d->currentSpaceId = 100;
        win->spaceId = 200;
        d->spaces[200] = QuillonPlaceholder::make();
    }

    // Counts the log lines of the first step, the placeholder's activation.
    std::size_t switches() const { return linesStartingWith("activating space with id").size(); }

    std::shared_ptr<Display::AppWindows> app;
    std::shared_ptr<Window> win;
};

TEST_F(SpaceSwitchingTest, TheOtherSpacesPlaceholderAndThenTheApplicationComeForward) {
    d->switchToSpace(win);
    // At 0.74 s the first step, due at 0.75 s, has not yet run.
    runFor(0.74);
    EXPECT_EQ(switches(), 0u);
    runFor(0.02);
    EXPECT_EQ(linesStartingWith("activating space with id"),
              (std::vector<std::string>{"activating space with id 200"}));
    EXPECT_TRUE(d->spaces[200]->isKeyWindow());
    EXPECT_NE(desktop.frontApp()->processIdentifier(), 501);
    runFor(0.75);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 501);
    EXPECT_EQ(switches(), 1u);
}

TEST_F(SpaceSwitchingTest, NoSwitchWithoutAKnownOtherSpace) {
    struct Case {
        std::int64_t windowSpace;
        bool placeholder;
    };
    // The cases cover a window whose Space is -1, a window on the current Space 100, and Space 200
    // with no placeholder registered. None brings a switch within 2 s.
    for (const Case c : {Case{-1, true}, Case{100, true}, Case{200, false}}) {
        win->spaceId = c.windowSpace;
        if (!c.placeholder) d->spaces.clear();
        d->switchToSpace(win);
        d->switchToSpace(nullptr);
        runFor(2);
        EXPECT_EQ(switches(), 0u) << c.windowSpace;
        EXPECT_EQ(desktop.frontApp()->processIdentifier(), 502);
    }
}

// If the current Space changes after the request, to 200 or to -1, nothing is activated.
TEST_F(SpaceSwitchingTest, ReachingTheSpaceByHandOrASpaceChangeEndsTheSwitch) {
    for (const std::int64_t current : {std::int64_t{200}, std::int64_t{-1}}) {
        d->currentSpaceId = 100;
        d->switchToSpace(win);
        d->currentSpaceId = current;
        runFor(2);
        EXPECT_EQ(switches(), 0u) << current;
    }
}

// With the strip out again between the steps, 501 is not brought front. It is recorded in
// `curFrontApp`, `aboveBy` is reset to 0, and `activateNewApp` is set.
TEST_F(SpaceSwitchingTest, AStripPushedOutAgainTakesTheApplicationForItsClose) {
    d->switchToSpace(win);
    runFor(0.76);
    d->aboveBy = 0.4;
    desktop.activateApp(502);
    runFor(0.75);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 502);
    ASSERT_TRUE(d->curFrontApp);
    EXPECT_EQ(d->curFrontApp->processIdentifier(), 501);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_TRUE(d->activateNewApp);
}

// When the window is destroyed before the second step, 502 stays front.
TEST_F(SpaceSwitchingTest, AWindowDroppedBeforeTheSecondStepActivatesNothing) {
    d->switchToSpace(win);
    runFor(0.76);
    desktop.activateApp(502);
    app->destroyWindows();
    runFor(0.75);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 502);
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
