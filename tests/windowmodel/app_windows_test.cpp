// The application and window records: orderings with their equal keys, the shrinking trim,
// dropping windows, entries refreshing a window, activation, brightness and the icon card.

#include <gtest/gtest.h>

#include <set>

#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

using platform::Value;

// Collects the ids that key app.windows. Using a set makes the comparisons order-free.
std::set<std::int64_t> windowIds(const Display::AppWindows& app) {
    std::set<std::int64_t> ids;
    for (const auto& [id, w] : app.windows) ids.insert(id);
    return ids;
}

class AppWindowsTest : public WindowModelFixture {
protected:
    // Each test works on the display d started by startOneScreen.
    void SetUp() override { startOneScreen(); }

    // An application with windows 1..n credited in that order (window i at time i).
    std::shared_ptr<Display::AppWindows> creditedWindows(int n) {
        // Window i gets avgTime i, so window n is the most recently credited.
        auto app = record(*d, 501);
        for (int i = 1; i <= n; ++i) windowOf(app, i)->avgTime = i;
        return app;
    }
};

// Uncredited windows all have avgTime 0 and share that one key, so the ordering has a single entry
// while both windows stay in the map.
TEST_F(AppWindowsTest, NeverCreditedWindowsShareOneEntryAndAllStay) {
    auto app = record(*d, 501);
    windowOf(app, 1);
    windowOf(app, 2);
    const auto ordering = app->getOrderedWindows();
    ASSERT_EQ(ordering.size(), 1u);
    EXPECT_EQ(ordering[0].first, 0.0);
    EXPECT_EQ(app->windows.size(), 2u);
}

TEST_F(AppWindowsTest, OrderingPutsTheMostRecentlyCreditedLastAndIsKept) {
    auto app = record(*d, 501);
    windowOf(app, 7)->avgTime = 30;
    windowOf(app, 8)->avgTime = 10;
    windowOf(app, 9)->avgTime = 20;
    // Sorted ascending by avgTime: 10 is window 8, 20 is window 9 and 30 is window 7.
    // lastOrderedDict keeps the ordering that clearUnusedWindows later uses.
    const auto ordering = app->getOrderedWindows();
    ASSERT_EQ(ordering.size(), 3u);
    EXPECT_EQ(ordering[0].second->id, 8);
    EXPECT_EQ(ordering[1].second->id, 9);
    EXPECT_EQ(ordering[2].second->id, 7);
    ASSERT_TRUE(app->lastOrderedDict);
    EXPECT_EQ(app->lastOrderedDict->size(), 3u);
}

TEST_F(AppWindowsTest, FiveCreditedWindowsKeepThreeThenTwo) {
    auto app = creditedWindows(5);
    // The ordering is rebuilt before each trim. The five windows go to 3, then 2, then stay at 2.
    app->getOrderedWindows();
    app->clearUnusedWindows();
    EXPECT_EQ(windowIds(*app), (std::set<std::int64_t>{3, 4, 5}));
    app->getOrderedWindows();
    app->clearUnusedWindows();
    EXPECT_EQ(windowIds(*app), (std::set<std::int64_t>{4, 5}));
    app->getOrderedWindows();
    app->clearUnusedWindows();
    EXPECT_EQ(windowIds(*app), (std::set<std::int64_t>{4, 5}));
}

// windows is the count to create, and left is the count expected after one trim. PrintTo names the
// case in gtest output.
struct TrimCase {
    int windows;
    std::size_t left;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.windows << " windows"; }
};

class AppWindowsTrimTest : public AppWindowsTest, public ::testing::WithParamInterface<TrimCase> {};

// The table drops (n - 1) / 2 rounded down. For example, 8 windows drop 3 and leave 5.
TEST_P(AppWindowsTrimTest, OneCallLeavesFewerDropsThanTheCountMinusTwo) {
    const int n = GetParam().windows;
    auto app = creditedWindows(n);
    std::vector<std::shared_ptr<Window>> all;
    for (const auto& [id, w] : app->windows) all.push_back(w);
    app->getOrderedWindows();
    app->clearUnusedWindows();
    ASSERT_EQ(app->windows.size(), GetParam().left);
    // The newest ones stay, linked; the dropped ones lose their link.
    for (const auto& w : all) {
        // Ids follow credit time, so exactly the ids above n - left stay. For example, with n = 6
        // and left = 4, ids 3 to 6 stay.
        const bool kept = w->id > static_cast<std::int64_t>(n - GetParam().left);
        EXPECT_EQ(app->windows.count(w->id) == 1, kept) << "window " << w->id;
        // A dropped window has its weak link to the application cleared.
        EXPECT_EQ(w->app.lock() != nullptr, kept) << "window " << w->id;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AppWindowsTrimTest,
                         ::testing::Values(TrimCase{1, 1}, TrimCase{2, 2}, TrimCase{3, 2}, TrimCase{4, 3},
                                           TrimCase{5, 3}, TrimCase{6, 4}, TrimCase{7, 4}, TrimCase{8, 5}));

TEST_F(AppWindowsTest, TrimWithoutAnOrderingSaysSoAndDropsNothing) {
    auto app = creditedWindows(5);
    // With no ordering computed first, nothing is dropped, and the line "it shouldn't arrive here"
    // is printed.
    app->clearUnusedWindows();
    EXPECT_EQ(app->windows.size(), 5u);
    EXPECT_EQ(lines().back(), "it shouldn't arrive here");
}

TEST_F(AppWindowsTest, WindowsOutsideTheOrderingAreNeverTrimmed) {
    auto app = record(*d, 501);
    // Each pass of ordering and then trimming removes one window, going from 4 to 3 to 2.
    for (int i = 1; i <= 4; ++i) windowOf(app, i);  // all at key 0: one of them in the ordering
    app->getOrderedWindows();
    app->clearUnusedWindows();
    EXPECT_EQ(app->windows.size(), 3u);
    app->getOrderedWindows();
    app->clearUnusedWindows();
    EXPECT_EQ(app->windows.size(), 2u);
}

TEST_F(AppWindowsTest, OrderedAppsPutTheLargestAvgTimeFirst) {
    // With no applications, the ordering is empty.
    EXPECT_TRUE(d->getOrderedApps().empty());
    record(*d, 501)->avgTime = 5;
    record(*d, 502)->avgTime = 9;
    const auto ordering = d->getOrderedApps();
    ASSERT_EQ(ordering.size(), 2u);
    EXPECT_EQ(ordering[0].second->id, 502);
    EXPECT_EQ(ordering[1].second->id, 501);
    // record returns the existing record for 502. Once both have avgTime 5 their keys are equal
    // and collapse into one ordering entry, while both applications stay in d->apps.
    record(*d, 502)->avgTime = 5;
    EXPECT_EQ(d->getOrderedApps().size(), 1u);
    EXPECT_EQ(d->apps.size(), 2u);
}

TEST_F(AppWindowsTest, DestroyWindowsUnlinksAndEmpties) {
    auto app = creditedWindows(3);
    // A strong reference is kept here so the cleared link can still be checked after the map is
    // emptied.
    const auto first = app->windows.at(1);
    app->destroyWindows();
    EXPECT_TRUE(app->windows.empty());
    EXPECT_FALSE(first->app.lock());
}

TEST_F(AppWindowsTest, RemoveWindowDropsItFromEveryApplicationOfTheDisplay) {
    auto finder = record(*d, 501);
    auto safari = record(*d, 502);
    const auto a = windowOf(finder, 40);
    const auto b = windowOf(safari, 40);
    windowOf(safari, 41);
    // Removing an unknown id changes nothing. Id 40 exists in both applications and is removed
    // from both.
    d->removeWindow(99);
    EXPECT_EQ(finder->windows.size() + safari->windows.size(), 3u);
    d->removeWindow(40);
    EXPECT_TRUE(finder->windows.empty());
    EXPECT_EQ(windowIds(*safari), (std::set<std::int64_t>{41}));
    EXPECT_FALSE(a->app.lock());
    EXPECT_FALSE(b->app.lock());
}

TEST_F(AppWindowsTest, GetWindowRefreshesAKnownWindowAndCreatesOnlyWhenAsked) {
    auto app = record(*d, 501);
    // Without creation, an unknown number gives null and records nothing.
    EXPECT_EQ(app->getWindow(entryDictionary({.number = 5}), false), nullptr);
    EXPECT_TRUE(app->windows.empty());

    const auto created = app->getWindow(entryDictionary({.number = 5, .name = "Old"}), true);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->winTitle, "Old");
    // A known number refreshes the window title, the owner title and the application's title, and
    // stores the entry itself as winDict.
    const auto again =
        app->getWindow(entryDictionary({.number = 5, .owner = "Finder 2", .name = "New"}), false);
    EXPECT_EQ(again, created);
    EXPECT_EQ(created->winTitle, "New");
    EXPECT_EQ(created->appTitle, "Finder 2");
    EXPECT_EQ(app->title, "Finder 2");
    ASSERT_TRUE(created->winDict);
    EXPECT_EQ(*created->winDict, entryDictionary({.number = 5, .owner = "Finder 2", .name = "New"}));
}

TEST_F(AppWindowsTest, GetWindowNeedsAWholeWindowNumber) {
    auto app = record(*d, 501);
    // The number must be whole. Here 2.5, the string "7" and true are each rejected, as is a
    // missing key, while 12.0 is accepted as id 12.
    for (const Value& number : {Value(2.5), Value("7"), Value(true)}) {
        auto dict = entryDictionary({});
        dict[window_keys::kNumber] = number;
        EXPECT_EQ(app->getWindow(dict, true), nullptr) << number.describe();
    }
    auto dict = entryDictionary({});
    dict.erase(window_keys::kNumber);
    EXPECT_EQ(app->getWindow(dict, true), nullptr);
    dict[window_keys::kNumber] = Value(12.0);  // a whole number stored as a double
    EXPECT_TRUE(app->getWindow(dict, true));
    EXPECT_EQ(windowIds(*app), (std::set<std::int64_t>{12}));
}

TEST_F(AppWindowsTest, AnEntryWithoutTextsKeepsTheOwnerAndClearsTheTitle) {
    auto app = record(*d, 501);
    const auto w = app->getWindow(entryDictionary({.number = 3, .name = "Docs"}), true);
    // The owner is removed and the name is given as a non-text value. The window title becomes
    // empty, and both owner titles keep "Finder".
    auto bare = entryDictionary({.number = 3, .owner = std::nullopt});
    bare[window_keys::kName] = Value(17);
    w->updateDict(bare);
    EXPECT_EQ(w->winTitle, "");
    EXPECT_EQ(w->appTitle, "Finder");
    EXPECT_EQ(app->title, "Finder");
}

TEST_F(AppWindowsTest, ANewWindowWithoutEntryTakesTheApplicationTitle) {
    auto app = record(*d, 501);
    app->title = "Finder";
    // Without an entry, the window takes the application's title. It is linked to the application
    // but not added to its map.
    const auto w = Window::make(app, 4, std::nullopt);
    EXPECT_EQ(w->appTitle, "Finder");
    EXPECT_EQ(w->app.lock(), app);
    EXPECT_TRUE(app->windows.empty());
}

TEST_F(AppWindowsTest, AvgLightIsTheMeanComponentAndHalfForTheIconCard) {
    auto app = record(*d, 501);
    app->title = "Finder";
    const auto w = windowOf(app, 1);
    EXPECT_EQ(w->avgLight(), 0);
    w->avgPixel = platform::Color::rgba(0.9, 0.3, 0.0, 1);
    // The mean of the components, (0.9 + 0.3 + 0.0) / 3 = 0.4. A window with no average pixel
    // gives 0.
    EXPECT_DOUBLE_EQ(w->avgLight(), 0.4);

    const auto card = Window::makeIconCard(app);
    card->avgPixel = platform::Color::rgba(1, 1, 1, 1);
    // A white card would have a mean of 1, but the card reports half of it.
    EXPECT_EQ(card->avgLight(), 0.5);
    EXPECT_TRUE(card->isFakeWin);
    EXPECT_EQ(card->id, -1);
    EXPECT_EQ(card->appTitle, "Finder");
    ASSERT_TRUE(card->lastPreview);
    EXPECT_EQ(card->lastPreview->width(), 256);
    // The card's preview is 256 wide, and the pixel at 10,10 is black at alpha 128.
    EXPECT_EQ(card->lastPreview->pixel(10, 10), (platform::Rgba8{0, 0, 0, 128}));
    EXPECT_EQ(card->lastRect, (platform::Rect{0, 0, 256, 256}));
    // The card's id -1 is never entered into the application's windows.
    EXPECT_EQ(app->windows.count(-1), 0u);
}

TEST_F(AppWindowsTest, ActivateWhileTheStripIsInBringsTheApplicationForward) {
    desktop.activateApp(502);
    auto app = record(*d, 501);
    d->curFrontApp = desktop.app(502);
    // With aboveBy at its starting value, activating brings 501 forward at once. curFrontApp stays
    // at 502, and activateNewApp stays false.
    app->activate(nullptr, false);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 501);
    EXPECT_EQ(d->curFrontApp->processIdentifier(), 502);
    EXPECT_FALSE(d->activateNewApp);
}

TEST_F(AppWindowsTest, ActivateWhileTheStripIsOutHandsItToTheClosingOverlay) {
    desktop.activateApp(502);
    auto app = record(*d, 501);
    // With aboveBy at 0.6, the desktop's front program does not change. Instead curFrontApp
    // becomes 501, aboveBy is reset to 0, and activateNewApp is set.
    d->aboveBy = 0.6;
    app->activate(windowOf(app, 1), false);
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 502);
    ASSERT_TRUE(d->curFrontApp);
    EXPECT_EQ(d->curFrontApp->processIdentifier(), 501);
    EXPECT_EQ(d->aboveBy, 0);
    EXPECT_TRUE(d->activateNewApp);
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
