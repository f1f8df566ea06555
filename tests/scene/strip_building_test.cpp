// Building the strip: which applications get snapshot cards, icon cards or are forgotten, the
// order of the groups, the fitting of the cards to the edge and the placement of the strip.

#include <gtest/gtest.h>

#include "tests/scene/strip_fixture.h"

namespace vantorel::testing_scene {
namespace {

class StripBuildingTest : public StripFixture {};

TEST_F(StripBuildingTest, FourSnapshotCardsAndThreeIconCardsFitAVerticalEdgeInThreePasses) {
    const char* titles[] = {"A1", "A2", "A3", "A4", "B1", "B2", "B3"};
    for (int i = 0; i < 4; ++i) appWithCard(501 + i, titles[i], 100 - i);
    for (int i = 4; i < 7; ++i) app(501 + i, titles[i], 100 - i);  // no windows: icon cards
    build(0);
    ASSERT_EQ(keys().size(), 7u);
    // s = 250 points after two steps of 15: a 1440 x 900 window gives 250 x 156.25.
    const auto first = group("A1");
    EXPECT_NEAR(first->requestedSize * 1000, 250, 1e-9);
    EXPECT_NEAR(first->spacing * 1000, 156.25, 1e-9);
    EXPECT_NEAR(group("ZZZZZZZZZZB1")->spacing * 1000, 102.4, 1e-9);
    EXPECT_NEAR(view->layoutApps(false) * 1000, 967.2, 1e-9);
}

TEST_F(StripBuildingTest, TheContainerStandsBeyondTheEdgeByTheDeepestCard) {
    struct Case {
        int side;
        double width, height;  // of the window
        double x;              // of the container, scene units
    };
    const Case cases[] = {
        {0, 1440, 900, -1.09},   // left, cards 280 deep
        {1, 1440, 900, 0.81},    // right
        {0, 500, 312.5, -1.05},  // left, cards 200 deep
        {1, 500, 312.5, 0.81},
    };
    for (const auto& c : cases) {
        auto record = app(501, "Finder", 1);
        window(record, 1, c.width, c.height);
        build(c.side);
        EXPECT_NEAR(view->nodeApps->position.x, c.x, 1e-9) << c.side << " " << c.width;
        EXPECT_EQ(view->nodeApps->position.z, 0.001);
        EXPECT_NEAR(view->nodeApps->position.y, -view->layoutApps(false) / 2, 1e-12);
    }
}

TEST_F(StripBuildingTest, ABottomOrTopStripLiesBelowTheScreen) {
    for (const int side : {2, 3}) {
        appWithCard(501, "Finder", 1);
        build(side);
        EXPECT_FALSE(view->sideVertical);
        const double c = view->layoutApps(false);
        // -0.5 - 0.3 + (0.3 - deepest) / 2 with the card 280 points high.
        EXPECT_NEAR(view->nodeApps->position.y, -0.8 + 0.01, 1e-9) << side;
        EXPECT_NEAR(view->nodeApps->position.x, -c / 2, 1e-12) << side;
    }
}

TEST_F(StripBuildingTest, NineApplicationsGiveFourCardsThreeIconsAndTwoAreForgotten) {
    // In order of use; "E" and "G" have no snapshot on their chosen window.
    const char* titles[] = {"A", "B", "C", "E", "D", "F", "G", "H", "I"};
    for (int i = 0; i < 9; ++i) {
        auto record = app(501 + i, titles[i], 100 - i);
        window(record, i + 1, 800, 600, titles[i] != std::string("E") && titles[i] != std::string("G"));
    }
    build(0);
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"A", "B", "C", "D", "ZZZZZZZZZZE", "ZZZZZZZZZZF", "ZZZZZZZZZZG"}));
    EXPECT_EQ(d->apps.count(508), 0u);
    EXPECT_EQ(d->apps.count(509), 0u);
    EXPECT_TRUE(d->apps.at(501)->considered);
    EXPECT_FALSE(d->apps.at(506)->considered);
    EXPECT_TRUE(d->apps.at(506)->appeared);
    // Icon-card applications lose their snapshots.
    EXPECT_FALSE(d->apps.at(506)->windows.begin()->second->lastPreview);
}

TEST_F(StripBuildingTest, GroupsSortByTitleWithIconGroupsAfterCapitalsAToY) {
    const char* titles[] = {"safari", "Zed", "Mail", "9Tools", "Za", "Notes", "Photos"};
    int i = 0;
    for (const char* t : titles) appWithCard(501 + i, t, 100 - i), ++i;
    app(520, "Icon", 1);
    Static::MaxApps = 7;  // seven snapshot cards, five icon slots
    build(1);
    EXPECT_EQ(keys(), (std::vector<std::string>{"9Tools", "Mail", "Notes", "Photos", "ZZZZZZZZZZIcon", "Za",
                                                "Zed", "safari"}));
}

// Titles compare in canonical composition: "É" written as E and a combining acute accent
// sorts where the precomposed letter does (after every title that begins with A to Z), and
// the keys keep the titles as they were written.
TEST_F(StripBuildingTest, CanonicallyEqualTitlesSortAlike) {
    const std::string decomposed = "E\u0301clair";  // E, combining acute accent
    const std::string precomposed = "\u00c9tude";
    const std::string titles[] = {decomposed, precomposed, "Finder", "Mail", "Zed"};
    int i = 0;
    for (const auto& t : titles) appWithCard(501 + i, t, 100 - i), ++i;
    Static::MaxApps = 5;
    build(1);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Finder", "Mail", "Zed", decomposed, precomposed}));
}

TEST_F(StripBuildingTest, TheInUseWindowGivesWayToTheRecentWindowOnAnotherSpace) {
    struct Case {
        std::int64_t lastSpace, beforeSpace, beforeMissing;
        std::int64_t chosen;
    };
    const Case cases[] = {
        {11, 12, 0, 1},  // another known Space: the one before
        {11, 11, 0, 2},  // the same Space: the last one
        {11, -1, 0, 2},  // the one before has no Space
        {-1, 12, 0, 2},  // the last one has no Space
        {11, 12, 2, 2},  // the one before went missing two checks ago
    };
    for (const auto& c : cases) {
        auto record = app(501, "Finder", 1);
        auto before = window(record, 1, 800, 600, true, 1);
        auto last = window(record, 2, 800, 600, true, 2);
        last->inUsing = true;
        last->spaceId = c.lastSpace;
        before->spaceId = c.beforeSpace;
        before->missingFor = c.beforeMissing;
        build(0);
        ASSERT_TRUE(group("Finder"));
        EXPECT_EQ(group("Finder")->windows.at(0)->win->id, c.chosen) << c.lastSpace << c.beforeSpace;
    }
}

TEST_F(StripBuildingTest, AThrowOutRemovesTheGroupAndWithDestroyTheRecord) {
    for (const bool destroy : {false, true}) {
        auto record = appWithCard(501, "Finder", 1);
        window(app(502, "Safari", 0), 1, 800, 600, false);
        build(0);
        ASSERT_TRUE(group("ZZZZZZZZZZSafari"));
        view->removeApp(group("ZZZZZZZZZZSafari"), destroy);
        view->removeApp(group("Finder"), destroy);
        EXPECT_TRUE(keys().empty());
        EXPECT_TRUE(record->windows.empty());
        EXPECT_EQ(d->apps.count(501) == 0, destroy);
    }
}

TEST_F(StripBuildingTest, ARebuildClearsTheOldGroupsAndAnEmptyDisplayGivesAnEmptyStrip) {
    appWithCard(501, "Finder", 1);
    build(0);
    const auto old = group("Finder");
    const auto oldCard = old->windows.at(0);
    d->apps.clear();
    build(0);
    ASSERT_TRUE(view->listApp);
    EXPECT_TRUE(view->listApp->empty());
    EXPECT_TRUE(old->windows.empty());
    EXPECT_FALSE(oldCard->geometry->firstMaterial());
    EXPECT_EQ(oldCard->app.lock(), nullptr);
    EXPECT_EQ(view->nodeApps->parent(), view->scene->rootNode.get());
}

}  // namespace
}  // namespace vantorel::testing_scene
