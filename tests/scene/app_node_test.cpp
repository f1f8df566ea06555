// The card group: card sizes from the windows' rectangles, the icon card, and the easing of
// the group across the edge with the throw-out at its goal.

#include "src/scene/app_node.h"

#include <gtest/gtest.h>

#include "tests/scene/strip_fixture.h"

namespace vantorel::testing_scene {
namespace {

class AppNodeTest : public StripFixture {};

// Sizes are in scene units and are checked in thousandths, which are points. With 0.28 the longer
// side of a card is capped at 280 and the other side keeps the window's aspect: 1440 x 900 gives
// 280 x 175 and 800 x 1000 gives 224 x 280. The 500 x 300 window stays under the cap at 200 x 120.
// In these cases spacing is the card's extent across the strip and large is its longer side.
TEST_F(AppNodeTest, CardsShrinkTheirWindowsUpToTheSizeLimit) {
    struct Case {
        bool horizontal;
        double width, height;
        double cardWidth, cardHeight, spacing, large;  // points
    };
    const Case cases[] = {
        {false, 1440, 900, 280, 175, 175, 280},
        {true, 800, 1000, 224, 280, 224, 280},
        {false, 500, 300, 200, 120, 120, 200},
    };
    for (const auto& c : cases) {
        auto record = app(501, "Finder", 1);
        auto group = std::make_shared<AppNode>(*view, record, false);
        group->windows.push_back(
            std::make_shared<WindowPlane>(group, window(record, 1, c.width, c.height), *view));
        if (c.horizontal)
            group->layoutHorizontal(0.28);
        else
            group->layoutVertical(0.28);
        const auto& plane = *group->windows[0]->geometry;
        EXPECT_NEAR(plane.width * 1000, c.cardWidth, 1e-9) << c.width;
        EXPECT_NEAR(plane.height * 1000, c.cardHeight, 1e-9) << c.width;
        EXPECT_NEAR(group->spacing * 1000, c.spacing, 1e-9) << c.width;
        EXPECT_NEAR(group->large * 1000, c.large, 1e-9) << c.width;
        const auto& pos = group->windows[0]->node->position;
        // The card's centre sits at 140 points across the strip, half the 280 cap, whatever the
        // card's own size.
        EXPECT_NEAR((c.horizontal ? pos.y : pos.x) * 1000, 140, 1e-9) << c.width;
        // The icon stands over the card's middle, in front of it.
        ASSERT_TRUE(group->iconNode);
        EXPECT_NEAR((c.horizontal ? group->iconNode->position.y : group->iconNode->position.x) * 1000, 140,
                    1e-9);
        // A z of 0.002 puts the icon in front of the card.
        EXPECT_EQ(group->iconNode->position.z, 0.002);
    }
}

// Laying out three times must not add cards. The icon card is a fake window with id -1, sized
// 102.4 x 102.4 points.
TEST_F(AppNodeTest, AnIconGroupKeepsOneCardAndOneIconOverLayouts) {
    auto group = std::make_shared<AppNode>(*view, app(501, "Finder", 1), true);
    for (int i = 0; i < 3; ++i) group->layoutVertical(0.28);
    ASSERT_EQ(group->windows.size(), 1u);
    const auto& card = *group->windows[0];
    EXPECT_TRUE(card.win->isFakeWin);
    EXPECT_EQ(card.win->id, -1);
    EXPECT_NEAR(card.geometry->width * 1000, 102.4, 1e-9);
    EXPECT_NEAR(card.geometry->height * 1000, 102.4, 1e-9);
    // The group's node holds the icon holder and the card, nothing else.
    EXPECT_EQ(group->node->childNodes().size(), 2u);
    // The application record's windows never gain the fake card's id -1.
    EXPECT_EQ(app(501, "Finder", 1)->windows.count(-1), 0u);
}

// The application is launched with no icon, so the icon group makes no card but still keeps an
// icon node.
TEST_F(AppNodeTest, AnIconGroupOfAnApplicationWithoutAnIconHasNoCard) {
    desktop.launchApp(platform::sim::AppSetup{601, "Plain", std::nullopt, std::nullopt});
    auto group = std::make_shared<AppNode>(*view, app(601, "Plain", 1), true);
    group->layoutVertical(0.28);
    EXPECT_TRUE(group->windows.empty());
    ASSERT_TRUE(group->iconNode);
}

// The first call lands at the mean of start and goal, so each call halves the gap. From 0 toward
// -0.3 the goal is reached after 9 calls: eight halvings leave about 0.0012 and nine leave about
// 0.0006, the first gap below onePixel. The cap of 20 calls stops a group that never arrives from
// hanging the test.
TEST_F(AppNodeTest, EasingReachesItsGoalAndThrowsTheApplicationOutOnlyForANonZeroGoal) {
    struct Case {
        double goal, start;
        bool thrown;
    };
    for (const Case c : {Case{-0.3, 0, true}, Case{0, -0.1, false}}) {
        const auto thrownBefore = linesStartingWith("pls delete me").size();
        auto record = appWithCard(501, "Finder", 1);
        build(0);
        auto g = group("Finder");
        ASSERT_TRUE(g);
        view->onePixel = 0.001;
        g->updateOffset(0);  // records the rest coordinate
        const double rest = g->defaultOffset;
        EXPECT_EQ(g->node->position.x, rest);
        g->goToOffset = c.goal;
        g->curOffset = c.start;
        int calls = 0;
        while (g->curOffset != c.goal && calls < 20) {
            g->updateOffset(0);
            ++calls;
            if (calls == 1) {
                EXPECT_NEAR(g->curOffset, (c.goal + c.start) / 2, 1e-12);
            }
        }
        EXPECT_EQ(g->curOffset, c.goal);
        EXPECT_EQ(g->node->position.x, rest + c.goal);
        // Only reaching a non-zero goal logs one "pls delete me" line and removes the group, the
        // application record and its windows.
        EXPECT_EQ(linesStartingWith("pls delete me").size() - thrownBefore, c.thrown ? 1u : 0u);
        EXPECT_EQ(group("Finder") == nullptr, c.thrown);
        EXPECT_EQ(d->apps.count(501) == 0, c.thrown);
        if (c.thrown) {
            EXPECT_EQ(calls, 9);
            EXPECT_TRUE(record->windows.empty());
        }
    }
}

// A drag amount puts the node at rest plus that amount, and defaultOffset keeps the rest
// coordinate unchanged.
TEST_F(AppNodeTest, ADragPlacesTheGroupThatFarFromItsRest) {
    appWithCard(501, "Finder", 1);
    build(0);
    auto g = group("Finder");
    const double before = g->node->position.x;
    g->updateOffset(-0.05);
    EXPECT_EQ(g->defaultOffset, before);
    EXPECT_NEAR(g->node->position.x, before - 0.05, 1e-12);
}

}  // namespace
}  // namespace vantorel::testing_scene
