// The window-list pass: which entry becomes the working window, when it is covered, the
// full-screen test, the placeholder that names the Space, and the reading rules of entries.

#include <gtest/gtest.h>

#include "src/windowkit/quillon_placeholder.h"
#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

using platform::List;
using platform::Rect;
using platform::Value;

// One 1440 x 900 screen with a Finder record as the front application. Each scan builds a fresh
// pass, while the display's state carries over from scan to scan.
class WindowListPassTest : public WindowModelFixture {
protected:
    void SetUp() override {
        startOneScreen();
        // The front record is kept in the test because the pass changes it: covering resets its
        // timeSelection.
        front = record(*d, 501);
    }

    // One pass with Finder (501) as the front application.
    Display::WindowListPass scan(const List& list,
                                 std::optional<std::string> frontName = std::string("Finder"),
                                 std::int32_t pid = 501) {
        Display::WindowListPass pass;
        d->scanWindowList(list, frontName, pid, *front, pass);
        return pass;
    }
    // Returns -1 when the pass has no winner; otherwise it returns the whole number stored under
    // the winner's number key.
    static std::int64_t winnerNumber(const Display::WindowListPass& pass) {
        return pass.winner ? *wholeNumber(*pass.winner, window_keys::kNumber) : -1;
    }

    std::shared_ptr<Display::AppWindows> front;
};

// An empty list resets winnerRect to the zero rect and leaves no winner and pass Space -1. The
// display's known Space 77 stays, because no placeholder was seen.
TEST_F(WindowListPassTest, AnEmptyListLeavesNoWinnerAndNoSpace) {
    d->winnerRect = Rect{1, 2, 3, 4};
    d->currentSpaceId = 77;
    const auto pass = scan({});
    EXPECT_EQ(d->winnerRect, Rect{});
    EXPECT_FALSE(pass.winner);
    EXPECT_EQ(pass.spaceId, -1);
    EXPECT_EQ(d->currentSpaceId, 77);
}

// Window 1 is the first candidate. Window 2 is larger but begins right of 1's left edge, so it
// does not contain 1. Window 3, from 150 to 750 by 150 to 550, contains 1's 200 to 600 by 200 to
// 500 and wins. Window 4, from 100 to 600 by 100 to 400, does not contain 3.
TEST_F(WindowListPassTest, TheFirstCandidateWinsUnlessAWindowBehindContainsIt) {
    const List list{entry({.number = 1, .bounds = {200, 200, 400, 300}}),
                    entry({.number = 2, .bounds = {300, 100, 900, 700}}),   // larger, not containing
                    entry({.number = 3, .bounds = {150, 150, 600, 400}}),   // containing, larger
                    entry({.number = 4, .bounds = {100, 100, 500, 300}})};  // smaller
    const auto pass = scan(list);
    EXPECT_EQ(winnerNumber(pass), 3);
    EXPECT_EQ(d->winnerRect, (Rect{150, 150, 600, 400}));
    EXPECT_FALSE(pass.covered);
}

// The mean side (width + height) / 2 must exceed 150. For example, 150 x 150 gives exactly 150 and
// fails, while 0 x 301 gives 150.5 and passes.
struct MeanSideCase {
    double width;
    double height;
    bool candidate;
    friend void PrintTo(const MeanSideCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }
};

class WindowListPassMeanSideTest : public WindowListPassTest,
                                   public ::testing::WithParamInterface<MeanSideCase> {};

TEST_P(WindowListPassMeanSideTest, AMeanSideAbove150MakesACandidate) {
    const auto& c = GetParam();
    const auto pass = scan({entry({.bounds = {100, 100, c.width, c.height}})});
    EXPECT_EQ(pass.winner.has_value(), c.candidate) << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(Boundary, WindowListPassMeanSideTest,
                         ::testing::Values(MeanSideCase{150, 150, false}, MeanSideCase{151, 150, true},
                                           MeanSideCase{200, 100, false}, MeanSideCase{201, 100, true},
                                           MeanSideCase{300, 0, false}, MeanSideCase{0, 301, true}));

struct CandidateCase {
    const char* what;
    EntrySetup setup;
    bool candidate;
    friend void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.what; }
};

class WindowListPassCandidateTest : public WindowListPassTest,
                                    public ::testing::WithParamInterface<CandidateCase> {};

// Taken together, the cases require a window that is on screen, has its left edge in [0, 1440) on
// this display, and matches the front name or pid without an excluded owner. The layer does not
// matter.
TEST_P(WindowListPassCandidateTest, OnlyTheFrontApplicationsOnScreenWindowsOnThisDisplay) {
    const auto pass = scan({entry(GetParam().setup)});
    EXPECT_EQ(pass.winner.has_value(), GetParam().candidate) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowListPassCandidateTest,
    ::testing::Values(
        CandidateCase{"plain", {}, true}, CandidateCase{"off screen", {.onscreen = 0}, false},
        CandidateCase{"left edge on the display's left side", {.bounds = {0, 100, 800, 500}}, true},
        CandidateCase{"left edge left of the display", {.bounds = {-1, 100, 800, 500}}, false},
        CandidateCase{"left edge on the right side", {.bounds = {1440, 100, 800, 500}}, false},
        CandidateCase{"left edge just inside", {.bounds = {1439, 100, 800, 500}}, true},
        CandidateCase{"another application", {.pid = 502, .owner = "Safari"}, false},
        CandidateCase{"no owner name: excluded as \"\"", {.pid = 501, .owner = std::nullopt}, false},
        CandidateCase{"same name, other pid", {.pid = 999, .owner = "Finder"}, true},
        CandidateCase{"no pid, other name", {.pid = std::nullopt, .owner = "Safari"}, false},
        CandidateCase{"excluded owner of the front pid", {.pid = 501, .owner = "Dock"}, false},
        CandidateCase{"any layer", {.layer = 3}, true}));

// Without a front name only the pid can match, so Finder's name on pid 999 no longer makes a
// candidate.
TEST_F(WindowListPassTest, WithoutAFrontNameOnlyTheProcessIdTells) {
    EXPECT_FALSE(scan({entry({.pid = 999, .owner = "Finder"})}, std::nullopt, 501).winner);
    EXPECT_TRUE(scan({entry({.pid = 501, .owner = "Finder"})}, std::nullopt, 501).winner);
}

struct CoverCase {
    Rect inFront;
    bool covered;
    friend void PrintTo(const CoverCase& c, std::ostream* os) {
        *os << c.inFront.minX() << "," << c.inFront.minY() << "," << c.inFront.width() << ","
            << c.inFront.height();
    }
};

class WindowListPassCoverTest : public WindowListPassTest, public ::testing::WithParamInterface<CoverCase> {};

// The candidate is 400 x 400 at (400, 200): a quarter of its mean side is 100.
TEST_P(WindowListPassCoverTest, AnOverlapOfAQuarterOfTheMeanSideCovers) {
    front->timeSelection = 7;
    const auto pass = scan({entry({.number = 9, .pid = 502, .owner = "Safari", .bounds = GetParam().inFront}),
                            entry({.number = 1, .bounds = {400, 200, 400, 400}})});
    EXPECT_EQ(winnerNumber(pass), 1);
    EXPECT_EQ(pass.covered, GetParam().covered);
    EXPECT_EQ(front->timeSelection, GetParam().covered ? 0 : 7);
}

INSTANTIATE_TEST_SUITE_P(Boundary, WindowListPassCoverTest,
                         ::testing::Values(CoverCase{{300, 100, 200, 200}, true},   // overlap 100 x 100
                                           CoverCase{{300, 100, 199, 200}, false},  // 99 x 100
                                           CoverCase{{750, 450, 100, 200}, true},   // 50 x 150
                                           CoverCase{{750, 451, 100, 200}, false},  // 50 x 149
                                           CoverCase{{0, 0, 100, 100}, false}));    // apart

// The Dock window is excluded, and the screen-sized Safari window does not count. Window 22 lies
// behind candidate 1, the first candidate, so it never covers 2, even though 2 wins because it
// contains 1.
TEST_F(WindowListPassTest, WindowsThatNeverCoverTheCandidate) {
    const Rect over{400, 200, 400, 400};
    const List list{
        entry({.number = 20, .pid = 600, .owner = "Dock", .bounds = over}),                 // excluded
        entry({.number = 21, .pid = 502, .owner = "Safari", .bounds = {0, 0, 1440, 900}}),  // screen
        entry({.number = 1, .bounds = {450, 250, 200, 200}}),
        entry({.number = 22, .pid = 502, .owner = "Safari", .bounds = over}),  // behind the first
        entry({.number = 2, .bounds = over})};
    const auto pass = scan(list);
    EXPECT_EQ(winnerNumber(pass), 2);
    EXPECT_FALSE(pass.covered);
}

// Window 1's mean side is 200, so its 50 x 50 overlap with 9 reaches the quarter of 50 and covers.
// Window 2 contains 1 and wins; its quarter is (1000 + 500) / 4 = 187.5, and its 100 x 100 overlap
// with 9 falls short, so the final answer is not covered.
TEST_F(WindowListPassTest, CoveringIsDecidedAgainForTheWindowThatWinsLast) {
    const List list{entry({.number = 9, .pid = 502, .owner = "Safari", .bounds = {100, 100, 300, 300}}),
                    entry({.number = 1, .bounds = {350, 350, 200, 200}}),    // overlap 50 x 50: covered
                    entry({.number = 2, .bounds = {300, 300, 1000, 500}})};  // overlap 100 x 100 < 187.5
    const auto pass = scan(list);
    EXPECT_EQ(winnerNumber(pass), 2);
    EXPECT_FALSE(pass.covered);
}

// An on-screen placeholder entry gives its window number as the pass's Space and as the display's
// current Space. With 0 x 28 bounds it is no candidate either.
TEST_F(WindowListPassTest, ThePlaceholderNamesTheSpace) {
    d->curPlaceholder = nullptr;
    auto pass = scan({entry({.number = 9000,
                             .pid = 1000,
                             .owner = "Vantorel",
                             .bounds = {700, 400, 0, 28},
                             .name = "vantorel"})});
    EXPECT_EQ(pass.spaceId, 9000);
    EXPECT_EQ(d->currentSpaceId, 9000);
    EXPECT_TRUE(d->spaces.empty());  // without a placeholder of its own nothing is mapped
    EXPECT_FALSE(pass.winner);

    // Off screen it names nothing, and the Space id the display knows stays.
    pass =
        scan({entry({.number = 9001, .pid = 1000, .owner = "Vantorel", .name = "vantorel", .onscreen = 0})});
    EXPECT_EQ(pass.spaceId, -1);
    EXPECT_EQ(d->currentSpaceId, 9000);
}

// With a placeholder of its own, the Space number the list shows is mapped to that placeholder.
TEST_F(WindowListPassTest, APlaceholderOfOursIsMappedToItsSpace) {
    d->curPlaceholder = QuillonPlaceholder::make();
    scan({entry({.number = 9004, .pid = 1000, .owner = "Vantorel", .name = "vantorel"})});
    ASSERT_EQ(d->spaces.count(9004), 1u);
    EXPECT_EQ(d->spaces.at(9004), d->curPlaceholder);
}

// The placeholder's title on a window of the front application does not name a Space; the window
// stays an ordinary candidate.
TEST_F(WindowListPassTest, AWindowOfTheFrontApplicationTitledLikeThePlaceholderIsACandidate) {
    const auto pass = scan({entry({.number = 3, .name = "vantorel"})});
    EXPECT_EQ(winnerNumber(pass), 3);
    EXPECT_EQ(pass.spaceId, -1);
}

struct FullscreenCase {
    std::optional<double> menuBar;
    EntrySetup setup;
    bool fullscreen;
    friend void PrintTo(const FullscreenCase& c, std::ostream* os) {
        *os << "menu bar " << c.menuBar.value_or(0) << ", " << c.setup.bounds.width() << " x "
            << c.setup.bounds.height() << " at layer " << c.setup.layer;
    }
};

class WindowListPassFullscreenTest : public WindowListPassTest,
                                     public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(WindowListPassFullscreenTest, AWindowAsLargeAsTheScreenFillsIt) {
    desktop.setMenuBarHeight(GetParam().menuBar);
    scan({entry(GetParam().setup)});
    EXPECT_EQ(d->isFullscreen, GetParam().fullscreen);
}

// A Safari window (number 30) at the given bounds and layer. It shows that full screen is judged
// on windows other than candidates too.
EntrySetup kOtherApp(Rect bounds, std::int64_t layer = 0) {
    return EntrySetup{.number = 30, .pid = 502, .owner = "Safari", .bounds = bounds, .layer = layer};
}

INSTANTIATE_TEST_SUITE_P(
    MenuBarCut, WindowListPassFullscreenTest,
    ::testing::Values(FullscreenCase{24.0, kOtherApp({0, 0, 1440, 900}), true},
                      FullscreenCase{24.0, kOtherApp({0, 24, 1440, 876}), false},
                      FullscreenCase{30.0, kOtherApp({0, 30, 1440, 870}), false},
                      FullscreenCase{37.0, kOtherApp({0, 37, 1440, 863}), true},
                      FullscreenCase{37.0, kOtherApp({0, 37, 1439, 863}), false},
                      FullscreenCase{std::nullopt, kOtherApp({0, 0, 1440, 899}), false},
                      FullscreenCase{24.0, kOtherApp({0, 0, 1440, 900}, 25), false},
                      FullscreenCase{
                          24.0, {.pid = 600, .owner = "Dock", .bounds = {0, 0, 1440, 900}}, false}));

// Fractional values read as 0, while 500.0 is whole and stays. The left edge at 0 still lies on
// the display, and the mean side of 250 makes a candidate.
TEST_F(WindowListPassTest, BoundsWithAFractionCountAsZero) {
    auto dict = entryDictionary({.bounds = {100, 100, 800, 500}});
    dict[window_keys::kBounds] = Value(platform::Dictionary{
        {"X", Value(100.5)}, {"Y", Value(100)}, {"Width", Value(800.25)}, {"Height", Value(500.0)}});
    const auto pass = scan({Value(dict)});
    EXPECT_TRUE(pass.winner);  // mean side (0 + 500) / 2 = 250; left edge at 0
    EXPECT_EQ(d->winnerRect, (Rect{0, 100, 0, 500}));
}

// Seeing window 31 marks it as existing again and resets its four missing checks. Window 32, which
// is not in the list, stays unseen.
TEST_F(WindowListPassTest, SeenWindowsAreMarkedInTheFirstRecordThatHoldsThem) {
    auto safari = record(*d, 502);
    const auto w = windowOf(safari, 31);
    w->stillExisting = false;
    w->missingFor = 4;
    const auto other = windowOf(safari, 32);
    other->stillExisting = false;
    scan({entry({.number = 31, .pid = 502, .owner = "Safari"})});
    EXPECT_TRUE(w->stillExisting);
    EXPECT_EQ(w->missingFor, 0);
    EXPECT_FALSE(other->stillExisting);
}

// Each case changes one key of a complete entry. Missing or mistyped values fall back to no pid or
// name, 0 for on screen, -1 for layer and number, and 0 for each bounds side. A whole double such
// as 501.0 still counts.
TEST(WindowEntryTest, MissingAndMistypedValuesTakeTheirFallbacks) {
    using namespace window_keys;
    const auto base = entryDictionary({.number = 8, .pid = 501, .name = "Docs", .layer = 2});
    // Copies the base entry, then replaces the key with the value or erases the key when none is
    // given, and reads the result.
    auto read = [&](const char* key, std::optional<Value> value) {
        auto dict = base;
        if (value)
            dict[key] = *value;
        else
            dict.erase(key);
        const Value element(dict);
        auto e = WindowEntry::read(element);
        EXPECT_TRUE(e) << key;
        e->dictionary = nullptr;  // points into the element, which goes now
        return *e;
    };
    EXPECT_EQ(read(kOwnerPID, std::nullopt).ownerPID, std::nullopt);
    EXPECT_EQ(read(kOwnerPID, Value("501")).ownerPID, std::nullopt);
    EXPECT_EQ(read(kOwnerPID, Value(501.0)).ownerPID, 501);
    EXPECT_EQ(read(kOwnerName, Value(3)).ownerName, std::nullopt);
    EXPECT_EQ(read(kIsOnscreen, std::nullopt).isOnscreen, 0);
    EXPECT_EQ(read(kIsOnscreen, Value(true)).isOnscreen, 0);
    EXPECT_EQ(read(kLayer, std::nullopt).layer, -1);
    EXPECT_EQ(read(kLayer, Value(0.5)).layer, -1);
    EXPECT_EQ(read(kName, Value(platform::List{})).name, std::nullopt);
    EXPECT_EQ(read(kNumber, std::nullopt).number, -1);
    EXPECT_EQ(read(kNumber, Value("8")).number, -1);
    EXPECT_EQ(read(kBounds, Value(platform::Dictionary{{"X", Value(5)}, {"Width", Value("9")}})).bounds,
              (Rect{5, 0, 0, 0}));
    // The unchanged entry shows the values entryDictionary fills in: Finder, on screen, and 100,
    // 100, 800 x 500.
    const auto whole = read(kLayer, Value(2));
    EXPECT_EQ(whole.ownerPID, 501);
    EXPECT_EQ(whole.ownerName, "Finder");
    EXPECT_EQ(whole.isOnscreen, 1);
    EXPECT_EQ(whole.name, "Docs");
    EXPECT_EQ(whole.number, 8);
    EXPECT_EQ(whole.bounds, (Rect{100, 100, 800, 500}));
}

// An element is skipped when its bounds are missing or are not a dictionary, or when the element
// itself is not a dictionary.
TEST(WindowEntryTest, ElementsWithoutBoundsDictionaryAreSkipped) {
    auto dict = entryDictionary({});
    dict[window_keys::kBounds] = Value(platform::List{Value(1), Value(2)});
    EXPECT_FALSE(WindowEntry::read(Value(dict)));
    dict.erase(window_keys::kBounds);
    EXPECT_FALSE(WindowEntry::read(Value(dict)));
    EXPECT_FALSE(WindowEntry::read(Value(42)));
    EXPECT_FALSE(WindowEntry::read(Value(platform::List{})));
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
