/*
 * Tests the manager's rescan, initCurrentDisplays, against changes of the connected simulated
 * screens. Each case records the display records and lines before the change, unplugs and plugs
 * screens, rescans once, then checks several things. A screen that stays must keep its record
 * object, the list must be in found order, and only the expected lines may be printed. The current
 * display must be cleared only when its screen went. Further tests check that a reconnected screen
 * gets fresh geometry and that the rescan also runs by itself on a five-second timer.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_engine {
namespace {

using platform::Rect;

// One rescan after a change of the connected screens.
struct RescanCase {
    const char* what;
    std::vector<std::uint32_t> before;  // connected when the manager is made
    std::vector<std::uint32_t> unplug;
    std::vector<std::uint32_t> plug;
    std::optional<std::uint32_t> current;  // the current display before the rescan
    std::vector<std::uint32_t> after;      // the records afterwards, in list order
    std::vector<std::string> printed;      // the lines of the rescan
    // Whether curDisplay is expected to be null after the rescan because its screen's record went.
    bool currentCleared;
};

class DisplayRescanTest : public EngineFixture, public ::testing::WithParamInterface<RescanCase> {
protected:
    // Screens sit side by side by id: id 1 at x 0, id 2 at x 1000, id 3 at x 2000.
    void plugScreen(std::uint32_t id) { screen(id, Rect{1000.0 * (id - 1), 0, 1000, 800}); }
};

TEST_P(DisplayRescanTest, KeepsOneRecordPerScreenInTheOrderFound) {
    const auto& c = GetParam();
    for (const auto id : c.before) plugScreen(id);
    start();
    // Weak pointers let the test check a record's identity later without keeping it alive.
    std::map<std::uint32_t, std::weak_ptr<Display>> kept;
    for (const auto& d : manager->displays) kept[displayID(*d->screen)] = d;
    if (c.current) manager->curDisplay = display(*c.current);
    // Counts the earlier lines so that only those printed by this rescan are compared.
    const auto printedBefore = lines().size();

    for (const auto id : c.unplug) ASSERT_TRUE(desktop.disconnectScreen(id));
    for (const auto id : c.plug) plugScreen(id);
    manager->initCurrentDisplays();

    std::vector<std::uint32_t> ids;
    for (const auto& d : manager->displays) {
        ids.push_back(displayID(*d->screen));
        EXPECT_TRUE(d->found);
        // A record that stays is the same record.
        if (kept.count(ids.back())) {
            EXPECT_EQ(kept[ids.back()].lock(), d) << c.what;
        }
    }
    EXPECT_EQ(ids, c.after) << c.what;
    // The screen list and the record list must have the same length.
    EXPECT_EQ(manager->screens.size(), c.after.size());
    const auto all = lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(printedBefore), all.end()),
              c.printed)
        << c.what;
    // curDisplay ends null if the case clears it or if it was never set.
    EXPECT_EQ(manager->curDisplay == nullptr, c.currentCleared || !c.current) << c.what;
}

// Unchanged screens print nothing. When the list changes, an added screen prints first, then every
// record prints in list order. Swapping screen 2 for 3 clears the current display because screen
// 2's record went. Removing the last screen leaves empty lists and prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayRescanTest,
    ::testing::Values(
        RescanCase{"the same screens: nothing reloads", {1, 2}, {}, {}, 1, {1, 2}, {}, false},
        RescanCase{"a new screen is appended and every record reloads (the new one twice)",
                   {1},
                   {},
                   {2},
                   1,
                   {1, 2},
                   {"screen 2 is main false", "screen 1 is main true", "screen 2 is main false"},
                   false},
        RescanCase{"a vanished screen's record goes; the others reload",
                   {1, 2, 3},
                   {2},
                   {},
                   1,
                   {1, 3},
                   {"screen 1 is main true", "screen 3 is main false"},
                   false},
        RescanCase{"the current display's screen vanishes",
                   {1, 2},
                   {2},
                   {},
                   2,
                   {1},
                   {"screen 1 is main true"},
                   true},
        RescanCase{"a screen replaced by another in one rescan",
                   {1, 2},
                   {2},
                   {3},
                   2,
                   {1, 3},
                   {"screen 3 is main false", "screen 1 is main true", "screen 3 is main false"},
                   true},
        RescanCase{"the last screen goes", {1}, {1}, {}, 1, {}, {}, true}));

TEST_F(DisplayRescanTest, GeometryIsReReadOnlyWhenTheListChanged) {
    plugScreen(1);
    start();
    ASSERT_TRUE(desktop.disconnectScreen(1));
    platform::sim::ScreenSetup moved;
    moved.id = 1;
    moved.frame = Rect{0, 0, 1200, 900};
    ASSERT_TRUE(desktop.connectScreen(moved));
    // Reconnected: a new screen object, so a new record with the new geometry.
    manager->initCurrentDisplays();
    ASSERT_EQ(manager->displays.size(), 1u);
    EXPECT_EQ(manager->displays[0]->frame, (Rect{0, 0, 1200, 900}));
    // The frame's origin is 0,0 here, so sizeFrame equals frame.
    EXPECT_EQ(manager->displays[0]->sizeFrame, (Rect{0, 0, 1200, 900}));
}

TEST_F(DisplayRescanTest, RunsEveryFiveSeconds) {
    plugScreen(1);
    start();
    plugScreen(2);
    // After 4.99 seconds the second screen is not yet picked up. Another 0.02 seconds passes the
    // five-second mark, and the rescan adds it.
    runFor(4.99);
    EXPECT_EQ(manager->displays.size(), 1u);
    runFor(0.02);
    EXPECT_EQ(manager->displays.size(), 2u);
}

}  // namespace
}  // namespace vantorel::testing_engine
