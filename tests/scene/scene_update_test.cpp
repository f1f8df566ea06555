// The per-tick update: fresh snapshots, the glow of the hovered application, the drag of a
// pressed group with its throw-out, and the easing of the others.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/strip_fixture.h"

namespace vantorel::testing_scene {
namespace {

class SceneUpdateTest : public StripFixture {
protected:
    // One application "Finder" with a white window card, the strip built past `side` and
    // the pointer on its card.
    std::shared_ptr<AppNode> stripWithOneCard(int side) {
        auto record = appWithCard(501, "Finder", 1);
        record->windows.begin()->second->avgPixel = platform::Color{1, 1, 1, 1};
        build(side);
        view->clickedOnApp = nullptr;
        view->clickStartedHere = {0, 0};
        auto g = group("Finder");
        // Whole points, so that distances from it are exact.
        const auto p = screenPointOf(*g->windows.at(0));
        pointAt({std::round(p.x), std::round(p.y)});
        return g;
    }

    // A press on the pressed group's card at `from`, then the pointer `by` points further.
    void pressAndMove(const std::shared_ptr<AppNode>& g, platform::Point from, platform::Point by) {
        view->clickedOnApp = g;
        view->clickStartedHere = from;
        pointAt({from.x + by.x, from.y + by.y});
    }
};

TEST_F(SceneUpdateTest, TheHoveredCardGlowsTowardFullAndTheOthersSinkToTheirRest) {
    auto g = stripWithOneCard(1);
    const auto& card = *g->windows.at(0);
    const double expected[] = {0.5, 0.75, 0.875};
    for (const double alpha : expected) {
        tick();
        EXPECT_DOUBLE_EQ(card.emissionAlpha, alpha);
    }
    for (int i = 0; i < 60; ++i) tick();
    const auto material = card.geometry->firstMaterial();
    EXPECT_NEAR(material->emission.intensity, 0.22, 1e-9);
    EXPECT_NEAR(material->transparency, 0.78, 1e-9);
    EXPECT_EQ(g->lastClickedWindow, g->windows.at(0));
    // The pointer leaves: the glow sinks back toward 0.
    pointAt({800, 500});
    tick();
    EXPECT_NEAR(card.emissionAlpha, 0.5, 1e-9);
}

TEST_F(SceneUpdateTest, AFreshSnapshotReachesTheCardsOnTheNextTick) {
    auto g = stripWithOneCard(0);
    const auto win = g->windows.at(0)->win;
    win->lastPreview = platform::Image::solid(4, 4, {9, 9, 9, 255});
    d->previewUpdated = true;
    tick();
    EXPECT_EQ(g->windows.at(0)->geometry->firstMaterial()->diffuse.image(), win->lastPreview);
    EXPECT_FALSE(d->previewUpdated);
}

TEST_F(SceneUpdateTest, DragsAreMarkedBeyondFivePointsEitherWay) {
    struct Case {
        double by;
        bool dragged;
    };
    for (const Case c : {Case{5, false}, Case{5.5, true}, Case{-5, false}, Case{-5.5, true}}) {
        auto g = stripWithOneCard(0);
        tick();
        view->draggedClickedApp = false;
        const auto at = desktop.pointerLocation();
        pressAndMove(g, at, {c.by, 0});
        tick();
        EXPECT_EQ(view->draggedClickedApp, c.dragged) << c.by;
    }
}

TEST_F(SceneUpdateTest, OnlyAnOutwardDragMovesThePressedGroup) {
    struct Case {
        int side;
        platform::Point by;
        bool moves;
    };
    const Case cases[] = {
        {0, {-20, 0}, true},  {0, {20, 0}, false}, {1, {20, 0}, true},
        {1, {-20, 0}, false}, {2, {0, -20}, true}, {2, {0, 20}, false},
    };
    for (const auto& c : cases) {
        auto g = stripWithOneCard(c.side);
        tick();
        const double rest = c.side < 2 ? g->node->position.x : g->node->position.y;
        pressAndMove(g, desktop.pointerLocation(), c.by);
        tick();
        const double now = c.side < 2 ? g->node->position.x : g->node->position.y;
        const double delta = (c.side < 2 ? c.by.x : c.by.y) / 1000;
        EXPECT_NEAR(now, c.moves ? rest + delta : rest, 1e-12) << c.side << " " << c.by.x;
    }
}

TEST_F(SceneUpdateTest, ReleasedBeyondHalfTheOverscreenTheGroupIsThrownOut) {
    struct Case {
        double outward;
        double lastOutward;
        bool thrown;
    };
    const Case cases[] = {{150, 150, false}, {150.5, 150.5, true}, {200, 100, false}};
    for (const auto& c : cases) {
        auto g = stripWithOneCard(0);
        tick();
        const double rest = g->node->position.x;
        const auto at = desktop.pointerLocation();
        // The pointer stays on the card's resting place and the press is taken to have
        // started `out` points further in; the card is put back under the pointer before
        // each tick, as if the pointer had moved with it.
        for (const double out : {c.outward, c.lastOutward}) {
            g->node->position.x = rest;
            view->clickedOnApp = g;
            view->clickStartedHere = {at.x + out, at.y};
            tick();
        }
        view->clickedOnApp = nullptr;
        view->clickStartedHere = {0, 0};
        for (int i = 0; i < 40; ++i) tick();
        EXPECT_EQ(group("Finder") == nullptr, c.thrown) << c.outward << " " << c.lastOutward;
        EXPECT_EQ(d->apps.count(501) == 0, c.thrown);
        EXPECT_NEAR(g->node->position.x, c.thrown ? rest - 0.3 : rest, 1e-12);
    }
}

// The hover and the drag go by the location the tick hands down, not by wherever the
// pointer is when the scene would look again: a hand move between the two is the next
// tick's, and the scene itself asks the pointer nothing.
TEST_F(SceneUpdateTest, HoverAndDragGoByTheTicksLocation) {
    struct Case {
        const char* what;
        platform::Point tickBy;     // the tick's location, from the card's centre
        platform::Point pointerBy;  // where the pointer is by the time the scene runs
        double glow;
        bool moves;
    };
    const Case cases[] = {
        {"the tick on the card, the pointer gone", {0, 0}, {400, 300}, 0.5, false},
        {"the tick beside the strip, the pointer back on the card", {400, 300}, {0, 0}, 0, false},
        {"the tick dragged outward, the pointer back at the press", {-20, 0}, {0, 0}, 0.5, true},
        {"the tick at the press, the pointer dragged outward", {0, 0}, {-20, 0}, 0.5, false},
    };
    for (const auto& c : cases) {
        auto g = stripWithOneCard(0);
        const auto at = desktop.pointerLocation();
        const bool pressing = c.tickBy.x < 0 || c.pointerBy.x < 0;
        if (pressing) {
            tick();
            view->draggedClickedApp = false;
            view->clickedOnApp = g;
            view->clickStartedHere = at;
        }
        auto& card = *g->windows.at(0);
        card.emissionAlpha = 0;
        const double rest = g->node->position.x;
        pointAt({at.x + c.pointerBy.x, at.y + c.pointerBy.y});
        const std::size_t reads = sim->pointer().reads();
        view->update({at.x + c.tickBy.x, at.y + c.tickBy.y});
        EXPECT_EQ(sim->pointer().reads(), reads) << c.what;
        EXPECT_DOUBLE_EQ(card.emissionAlpha, c.glow) << c.what;
        EXPECT_EQ(view->draggedClickedApp, c.moves) << c.what;
        EXPECT_NEAR(g->node->position.x, c.moves ? rest - 0.02 : rest, 1e-12) << c.what;
    }
}

TEST_F(SceneUpdateTest, NoStripOrNoDisplayMeansNothingToDo) {
    view->listApp.reset();
    d->previewUpdated = true;
    tick();
    EXPECT_TRUE(d->previewUpdated);
}

}  // namespace
}  // namespace vantorel::testing_scene
