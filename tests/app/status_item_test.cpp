// The status-bar item's clicks: the settings popup opens under the pointer, a click on an
// open popup closes it, and every click prints its line.

#include <gtest/gtest.h>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "src/windowkit/empty_view.h"
#include "src/windowkit/quillon_placeholder.h"
#include "tests/app/app_fixture.h"

namespace vantorel::testing {
namespace {

using platform::Point;

class StatusItemTest : public AppFixture {
protected:
    void SetUp() override {
        launch();
        runIdle();
        desktop.placePointer(Point{700, 450});
        runFor(0.1);  // the first poll chooses a display
        ASSERT_TRUE(Static::mouseInDisplay);
        // Stands in for the settings view.
        store()->popupContent = [] { return std::make_shared<EmptyView>(); };
    }
    void press() { statusItems().at(0)->button()->leftMouseDown(); }
    std::size_t burritos() const { return linesStartingWith("Ordering a burrito!").size(); }
};

TEST_F(StatusItemTest, ClicksOpenCloseAndOpenAFreshPopup) {
    press();
    const auto first = store()->barPanel;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_TRUE(first->isMainWindow());
    EXPECT_EQ(first->frame().minX(), 700 - 150);
    EXPECT_EQ(first->frame().minY(), 450);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 1000);
    press();
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(store()->barPanel, first);
    press();
    EXPECT_NE(store()->barPanel, first);
    EXPECT_TRUE(store()->barPanel->isKeyWindow());
    EXPECT_EQ(burritos(), 3u) << "the closing click prints too";
}

TEST_F(StatusItemTest, APopupThatLostMainStatusIsReplacedAtOnce) {
    press();
    const auto first = store()->barPanel;
    QuillonPlaceholder::make()->makeKeyAndOrderFront();
    ASSERT_TRUE(first->isClosed());
    press();
    EXPECT_NE(store()->barPanel, first) << "no click is spent on the closed popup";
    EXPECT_TRUE(store()->barPanel->isVisible());
}

TEST_F(StatusItemTest, APopupUnderThePointerAtTheTopComesDownOntoTheScreen) {
    desktop.placePointer(Point{700, 899});
    runFor(0.05);
    press();
    const auto& p = *store()->barPanel;
    EXPECT_EQ(p.frame().minX(), 550);
    EXPECT_LE(p.frame().maxY(), platform::current().screens->mainScreen()->visibleFrame().maxY());
}

TEST_F(StatusItemTest, APopupNearACornerStaysInsideTheVisibleFrame) {
    for (const Point corner : {Point{5, 5}, Point{1435, 5}, Point{1435, 899}}) {
        desktop.placePointer(corner);
        runFor(0.05);
        press();
        const platform::Rect area = platform::current().screens->mainScreen()->visibleFrame();
        const auto& p = *store()->barPanel;
        EXPECT_EQ(p.frame().intersection(area), p.frame()) << corner.x << "," << corner.y;
        press();
    }
}

TEST_F(StatusItemTest, OnlyTheMouseDownSendsTheAction) {
    statusItems().at(0)->button()->leftMouseUp();
    EXPECT_EQ(burritos(), 0u);
    press();
    EXPECT_EQ(burritos(), 1u);
}

TEST_F(StatusItemTest, WithoutPopupContentAClickOnlyPrints) {
    press();
    const auto first = store()->barPanel;
    press();  // closes it
    store()->popupContent = [] { return platform::ui::ViewRef{}; };
    press();
    EXPECT_EQ(store()->barPanel, first) << "the previous popup stays referenced";
    EXPECT_EQ(burritos(), 3u);
}

TEST_F(StatusItemTest, BeforeAnyDisplayWasChosenNoPopupOpens) {
    Static::mouseInDisplay = nullptr;
    press();
    EXPECT_FALSE(store()->barPanel);
    EXPECT_EQ(burritos(), 1u);
}

}  // namespace
}  // namespace vantorel::testing
