// The status-bar item's clicks: the settings popup opens at the item's button (under the
// pointer while the bar cannot tell where the button is), a click on an open popup closes
// it, and every click prints its line.

#include <gtest/gtest.h>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/ui/modifiers.h"
#include "src/windowkit/empty_view.h"
#include "src/windowkit/quillon_placeholder.h"
#include "tests/app/app_fixture.h"

namespace platform {
// How a failed comparison shows a rectangle.
static std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.minX() << "," << r.minY() << " " << r.width() << " x " << r.height();
}
}  // namespace platform

namespace vantorel::testing {
namespace {

using platform::Point;
using platform::Rect;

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

// The popup stands at the button, on the side away from its bar, inside the visible frame of
// the button's screen (screen 1: 0,70 to 1440,876; screen 2: 1440,70 to 3360,1056), never
// over the button; along the bar its left (or, beside a side bar, its bottom) edge is where
// the pointer puts it, kept inside. The popup is 320 x 648 points.
TEST_F(StatusItemTest, ThePopupStandsAtItsButtonAwayFromTheBar) {
    store()->popupContent = [] {
        return platform::ui::frame(std::make_shared<EmptyView>(), {.width = 300, .height = 600});
    };
    struct Case {
        const char* what;
        Rect bar;
        Point pointer;
        Rect popup;
    };
    constexpr double kW = 320;
    constexpr double kH = 648;
    const Case cases[] = {
        {"a bar at the top: below the button, its left edge 150 left of the pointer",
         {1200, 876, 240, 24},
         {1212, 888},
         {1062, 876 - kH, kW, kH}},
        {"a bar in the top right corner: below the button, kept on the screen",
         {1416, 876, 24, 24},
         {1428, 888},
         {1440 - kW, 876 - kH, kW, kH}},
        {"a bar at the top of the second screen: inside that screen's visible frame",
         {3000, 1056, 360, 24},
         {3012, 1068},
         {2862, 1056 - kH, kW, kH}},
        {"a bar at the bottom, over the Dock: above it, on the visible frame's bottom",
         {2000, 40, 600, 30},
         {2015, 55},
         {1865, 70, kW, kH}},
        {"a bar at the bottom near the left end: kept inside the screen it is on",
         {1440, 40, 600, 30},
         {1455, 55},
         {1440, 70, kW, kH}},
        {"a bar at the left: right of the button, its bottom at the pointer, kept inside",
         {0, 70, 40, 806},
         {20, 856},
         {40, 876 - kH, kW, kH}},
        {"a bar at the left, pointer low: its bottom at the pointer",
         {0, 70, 40, 806},
         {20, 100},
         {40, 100, kW, kH}},
        {"a bar at the right: left of the button",
         {3320, 70, 40, 986},
         {3340, 1036},
         {3320 - kW, 1056 - kH, kW, kH}},
        {"a bar across the lower screen: above the button, cut to the room there",
         {0, 300, 1440, 30},
         {15, 315},
         {0, 330, kW, 876 - 330}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.statusBar().placeBar(c.bar);
        desktop.placePointer(c.pointer);
        runFor(0.05);
        press();
        ASSERT_TRUE(store()->barPanel);
        const Rect popup = store()->barPanel->frame();
        EXPECT_EQ(popup, c.popup);
        const Rect button = *statusItems().at(0)->buttonFrame();
        EXPECT_FALSE(popup.intersects(button)) << "over the button " << button;
        press();
        EXPECT_TRUE(store()->barPanel->isClosed()) << "a second click closes it";
    }
}

}  // namespace
}  // namespace vantorel::testing
