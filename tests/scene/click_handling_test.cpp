// Presses and releases over the strip: a quick click on a card brings its application
// forward; slow presses, drags and presses beside the cards do nothing but reset.

#include <gtest/gtest.h>

#include "platform/desktop/window.h"
#include "src/windowkit/quillon_placeholder.h"
#include "tests/scene/strip_fixture.h"

namespace vantorel::testing_scene {
namespace {

class ClickHandlingTest : public StripFixture {
protected:
    void SetUp() override {
        StripFixture::SetUp();
        desktop.launchApp(platform::sim::AppSetup{502, "Safari", std::nullopt, std::nullopt});
        appWithCard(501, "Finder", 1);
        build(0);
        card = group("Finder")->windows.at(0);
        pointAt(screenPointOf(*card));
        d->aboveBy = 0.8;
    }

    void clickAfter(double seconds, platform::Point move = {}) {
        view->mouseDown();
        const auto p = desktop.pointerLocation();
        pointAt({p.x + move.x, p.y + move.y});
        runFor(seconds / 2);
        tick();
        runFor(seconds / 2);
        view->mouseUp();
    }

    std::shared_ptr<WindowPlane> card;
};

TEST_F(ClickHandlingTest, AQuickClickClosesTheStripForTheCardsApplication) {
    clickAfter(0.3);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_TRUE(d->activateNewApp);
    ASSERT_TRUE(d->curFrontApp);
    EXPECT_EQ(d->curFrontApp->processIdentifier(), 501);
    EXPECT_EQ(linesStartingWith("clicked on app! ").size(), 1u);
    EXPECT_FALSE(view->clickedOnApp);
    EXPECT_EQ(view->clickStartedHere, (platform::Point{0, 0}));
}

// A click on a card whose window was last seen on another Space that the program knows asks
// for the switch to that Space; one on the current Space asks for none.
TEST_F(ClickHandlingTest, AClickWithTheStripOutSwitchesToTheCardsSpace) {
    d->currentSpaceId = 100;
    d->spaces[200] = QuillonPlaceholder::make();
    for (const std::int64_t space : {100, 200}) {
        card->win->spaceId = space;
        d->aboveBy = 0.8;
        pointAt(screenPointOf(*card));
        clickAfter(0.3);
        runFor(0.8);
        const auto switches = linesStartingWith("activating space with id");
        if (space == 200) {
            EXPECT_EQ(switches, (std::vector<std::string>{"activating space with id 200"}));
        } else {
            EXPECT_TRUE(switches.empty());
        }
    }
}

TEST_F(ClickHandlingTest, SlowPressesAndDragsAreNoClicks) {
    struct Case {
        double seconds;
        platform::Point move;
    };
    for (const Case c : {Case{0.5, {}}, Case{0.8, {}}, Case{0.2, {-6, 0}}, Case{0.2, {6, 0}}}) {
        d->aboveBy = 0.8;
        pointAt(screenPointOf(*card));
        clickAfter(c.seconds, c.move);
        EXPECT_EQ(d->aboveBy, 0.8) << c.seconds << " " << c.move.x;
        EXPECT_FALSE(d->curFrontApp);
        EXPECT_FALSE(view->clickedOnApp);
    }
}

TEST_F(ClickHandlingTest, AClickWhileTheStripIsClosingActivatesAtOnce) {
    desktop.activateApp(502);
    d->aboveBy = 0;
    clickAfter(0.1);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 501);
    EXPECT_FALSE(d->activateNewApp);
}

TEST_F(ClickHandlingTest, APressBesideTheCardsPrintsNothingAndActivatesNothing) {
    pointAt({800, 500});
    clickAfter(0.1);
    EXPECT_TRUE(linesStartingWith("clicked on app!").empty());
    EXPECT_EQ(d->aboveBy, 0.8);
}

TEST_F(ClickHandlingTest, APressWithoutAStripIsNotRecorded) {
    view->listApp.reset();
    const auto before = view->clickStartTime;
    runFor(0.2);
    view->mouseDown();
    EXPECT_EQ(view->clickStartTime, before);
}

TEST_F(ClickHandlingTest, ThePressReachesTheViewThroughTheOverlayWindow) {
    // The overlay window shows the scene view as its content, as the running program does.
    auto window = std::make_shared<platform::Window>(d->frame, 0, platform::BackingStoreType::Buffered, true);
    window->setContentView(view);
    window->setLevel(25);
    window->makeKeyAndOrderFront();
    desktop.pressButton();
    EXPECT_EQ(view->clickedOnApp, group("Finder"));
    runFor(0.1);
    desktop.releaseButton();
    EXPECT_EQ(d->aboveBy, 0);
    ASSERT_TRUE(d->curFrontApp);
    EXPECT_EQ(d->curFrontApp->processIdentifier(), 501);
    window->close();
}

}  // namespace
}  // namespace vantorel::testing_scene
