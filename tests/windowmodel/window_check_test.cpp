// The window check: its pace on the 0.1 s timer, the front application's record and working
// window, crediting, ageing on the window's own Space, the placeholder that teaches the
// Space, full-screen windows and terminated applications.

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/platform.h"
#include "src/app/content_view.h"
#include "src/engine/displays_manager.h"
#include "src/windowkit/quillon_placeholder.h"
#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

using platform::Point;
using platform::Rect;

// One screen with Finder's window 11 on it; the display is current and capturing. Its timer
// runs no checks of its own (no main screen while the program starts, the display switched
// off afterwards): the tests run each check by hand.
class WindowCheckTest : public WindowModelFixture {
protected:
    // The main screen is withheld while the program starts, so the display's own timer skips every
    // check during the 1.1 s warm-up. The assertions then confirm that the display became current
    // and got a frame while its check count stayed at zero.
    void SetUp() override {
        desktop.setSpaces(2, 1);
        desktop.setNoMainScreen();
        startOneScreen();
        openWindow(11, 501, Rect{100, 100, 800, 500});
        desktop.activateApp(501);
        manager->updateMousePosition(Point{720, 450});
        runFor(1.1);
        ASSERT_EQ(manager->curDisplay, d);
        ASSERT_TRUE(recorder->lastFrame);
        ASSERT_EQ(d->windowChecks, 0u);
        // Switching the display off before the main screen returns keeps later runFor calls from
        // adding timer checks. The tests still run checks, because checkForScreenshot is called
        // directly and does not pass through the timer's guards.
        d->disable = true;
        // Marking the pointer as inside matters only to tests that switch the timer back on, so
        // that the pointer guard lets their ticks through.
        d->mouseIn = true;
        desktop.setDefaultMainScreen();
    }

    // Opens a red window in the simulated desktop. The ASSERT_TRUE returns only from this helper
    // on failure, so a refused window shows up as a test failure without ending the calling test.
    void openWindow(std::uint32_t id, std::int32_t pid, Rect bounds) {
        platform::sim::WindowSetup w;
        w.id = id;
        w.pid = pid;
        w.bounds = bounds;
        w.color = platform::sim::Rgb{255, 0, 0};
        ASSERT_TRUE(desktop.openWindow(w));
    }

    // One check, then whatever it queued (the preview).
    void check(bool forced = false) {
        d->checkForScreenshot(forced);
        runIdle();
    }
    // Looks up Finder's record (pid 501) on this display, then the window under the given number.
    // It returns nullptr when either the application record or the window record is absent, which
    // is how the tests see whether a check created or dropped a window.
    std::shared_ptr<Window> finderWindow(std::int64_t number) {
        const auto app = d->apps.find(501);
        if (app == d->apps.end()) return nullptr;
        const auto w = app->second->windows.find(number);
        return w == app->second->windows.end() ? nullptr : w->second;
    }
    // Reads the simulated clock that the check itself uses, so credit times and shot times can be
    // compared with it exactly.
    double now() const { return platform::current().clock->secondsSince1970(); }
};

// With a pace of 5 the counter runs from 1 to 12 over twelve ticks and checks at 5 and 10, giving
// two. With the strip out (1.0) each tick checks and the counter stays at 12. At 0.5 the pace
// returns: ticks 13, 14 and 15 check once, at 15.
TEST_F(WindowCheckTest, TheTimerChecksEveryFifthTickWhileTheStripIsIn) {
    d->disable = false;
    std::int64_t counter = 0;
    const auto before = d->windowChecks;
    for (int i = 0; i < 12; ++i) d->screenshotTimerTick(counter, 5);
    EXPECT_EQ(d->windowChecks - before, 2u);
    EXPECT_EQ(counter, 12);

    d->aboveByPixels = 1.0;  // the strip is out: every tick checks, the counter rests
    for (int i = 0; i < 3; ++i) d->screenshotTimerTick(counter, 5);
    EXPECT_EQ(d->windowChecks - before, 5u);
    EXPECT_EQ(counter, 12);

    d->aboveByPixels = 0.5;
    for (int i = 0; i < 3; ++i) d->screenshotTimerTick(counter, 5);  // 13, 14, 15
    EXPECT_EQ(d->windowChecks - before, 6u);
}

// The timer ticks every 0.1 s and checks every fifth tick, so once each 0.5 s: two seconds of loop
// time give four checks.
TEST_F(WindowCheckTest, TheTimerRunsTwiceASecondOnTheLoop) {
    d->disable = false;
    const auto before = d->windowChecks;
    runFor(2.0);
    EXPECT_EQ(d->windowChecks - before, 4u);
}

// A named arrangement that breaks exactly one guard of the timer tick. `what` is both the printed
// parameter and the failure message.
struct TickGuardCase {
    const char* what;
    void (*arrange)(platform::sim::SimDesktop&, DisplaysManager&, Display&);
    friend void PrintTo(const TickGuardCase& c, std::ostream* os) { *os << c.what; }
};

class WindowCheckGuardTest : public WindowCheckTest, public ::testing::WithParamInterface<TickGuardCase> {};

// With aboveByPixels at 5 every tick that passes the guards checks, so a single tick that adds no
// check shows that the arranged guard alone stopped it.
TEST_P(WindowCheckGuardTest, TheTimerChecksOnlyTheEnabledMainDisplayUnderThePointer) {
    d->disable = false;
    d->aboveByPixels = 5;
    GetParam().arrange(desktop, *manager, *d);
    std::int64_t counter = 0;
    const auto before = d->windowChecks;
    d->screenshotTimerTick(counter, 5);
    EXPECT_EQ(d->windowChecks, before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Guards, WindowCheckGuardTest,
    ::testing::Values(TickGuardCase{"switched off", [](platform::sim::SimDesktop&, DisplaysManager&,
                                                       Display& d) { d.disable = true; }},
                      TickGuardCase{"pointer elsewhere", [](platform::sim::SimDesktop&, DisplaysManager&,
                                                            Display& d) { d.mouseIn = false; }},
                      TickGuardCase{"handing the focus", [](platform::sim::SimDesktop&, DisplaysManager&,
                                                            Display& d) { d.activateNewApp = true; }},
                      TickGuardCase{"no main screen", [](platform::sim::SimDesktop& s, DisplaysManager&,
                                                         Display&) { s.setNoMainScreen(); }},
                      TickGuardCase{"no root view", [](platform::sim::SimDesktop&, DisplaysManager& m,
                                                       Display&) { m.contentView.reset(); }}));

// Without the root view the tick returns before it counts, so the counter stays at 3 instead of
// moving to 4.
TEST_F(WindowCheckTest, WithoutTheRootViewTheCounterStands) {
    d->disable = false;
    manager->contentView.reset();
    std::int64_t counter = 3;
    d->screenshotTimerTick(counter, 5);
    EXPECT_EQ(counter, 3);
}

// The first check chooses Finder's window without a preview. Each further check with the same
// front application raises timeSelection by one, so the fifth check, at 4, is the first to produce
// a preview.
TEST_F(WindowCheckTest, TheFirstPreviewComesWithTheFifthCheckInARow) {
    check();
    const auto w = finderWindow(11);
    ASSERT_TRUE(w);
    EXPECT_EQ(d->lastAppWin, w);
    for (int i = 2; i <= 4; ++i) {
        check();
        EXPECT_FALSE(w->lastPreview) << "check " << i;
    }
    check();
    EXPECT_TRUE(w->lastPreview);
    EXPECT_EQ(d->apps.at(501)->timeSelection, 4);
    EXPECT_TRUE(d->previewUpdated);
}

// A forced check skips the wait for five checks and asks for a preview on its first run. It is
// counted separately in forcedWindowChecks.
TEST_F(WindowCheckTest, AForcedCheckAsksForAPreviewAtOnce) {
    check(true);
    const auto w = finderWindow(11);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->lastPreview);
    EXPECT_EQ(d->forcedWindowChecks, 1u);
}

// Two checks bring Finder's count to 1. When another application comes to the front, Finder's
// count drops to 0, and the new front application gets its own record, starting at 0 and holding
// its running application.
TEST_F(WindowCheckTest, AnotherFrontApplicationResetsTheCountAndGetsItsOwnRecord) {
    check();
    check();
    EXPECT_EQ(d->apps.at(501)->timeSelection, 1);
    desktop.activateApp(502);
    check();
    EXPECT_EQ(d->apps.at(501)->timeSelection, 0);
    ASSERT_EQ(d->apps.count(502), 1u);
    EXPECT_EQ(d->apps.at(502)->timeSelection, 0);
    EXPECT_EQ(d->apps.at(502)->runningApp->processIdentifier(), 502);
}

// The second check credits the window chosen by the first. The window's select count becomes 1 and
// its time becomes now. The application's time becomes the mean of now + 1 and its value at
// creation. For example, with a created time of 100 and now at 100.35, the result is (101.35 +
// 100) / 2 = 100.675.
TEST_F(WindowCheckTest, TheChosenWindowIsCreditedByTheNextCheck) {
    check();
    const auto w = finderWindow(11);
    const auto app = d->apps.at(501);
    const double created = app->avgTime;
    runFor(0.25);
    check();
    EXPECT_EQ(w->avgSelect, 1);
    EXPECT_DOUBLE_EQ(w->avgTime, now());
    EXPECT_EQ(app->avgSelect, 1);
    EXPECT_DOUBLE_EQ(app->avgTime, (now() + 1 + created) * 0.5);
}

// After a forced check the preview is fresh, so the next check credits window 11 and then ends
// before choosing. Window 12 gets no record and the choice stays on 11. Once the shot is 10 s old,
// the check goes on and chooses window 12, the first candidate, which no window behind it
// contains.
TEST_F(WindowCheckTest, ARecentPreviewEndsTheCheckAfterTheCredit) {
    check(true);
    const auto w = finderWindow(11);
    ASSERT_TRUE(w->lastPreview);
    openWindow(12, 501, Rect{50, 50, 400, 300});  // in front, smaller, not inside 11
    check();
    EXPECT_EQ(d->lastAppWin, w);
    EXPECT_FALSE(finderWindow(12));

    w->lastShotTime = platform::Date{now() - 10.0};  // old enough: the check goes on
    check();
    EXPECT_TRUE(finderWindow(12));
    EXPECT_EQ(d->lastAppWin, finderWindow(12));
}

// Five checks give the first preview, and a sixth keeps it. Growing the window from 800 x 500 to
// 900 x 600 makes the next check take a new preview at once.
TEST_F(WindowCheckTest, AGrownWindowGetsAPreviewAtOnce) {
    for (int i = 0; i < 5; ++i) check();  // in front long enough for previews
    const auto w = finderWindow(11);
    const auto first = w->lastPreview;
    ASSERT_TRUE(first);
    check();
    EXPECT_EQ(w->lastPreview, first);
    desktop.setWindowBounds(11, Rect{100, 100, 900, 600});
    check();
    EXPECT_NE(w->lastPreview, first);
}

// Presetting mainScale to 1 makes the write visible: a forced check on the main display stores the
// 37-point menu bar and the screen's scale of 2 in the manager.
TEST_F(WindowCheckTest, TheMainDisplayRecordsItsMenuBarAndScaleForTheOthers) {
    desktop.setMenuBarHeight(37.0);
    manager->mainScale = 1;
    check(true);
    EXPECT_EQ(manager->mainBarHeight, 37.0);
    EXPECT_EQ(manager->mainScale, 2.0);
}

// A window as large as the 1440 x 900 screen marks both the display and the window as full screen.
// The window is in use with Space -1, and its shot time is stamped now without taking a preview.
// No placeholder is opened, so the Space stays unknown.
TEST_F(WindowCheckTest, AFullScreenWindowIsRecordedWithoutPreviewOrPlaceholder) {
    desktop.setWindowBounds(11, Rect{0, 0, 1440, 900});
    check(true);
    const auto w = finderWindow(11);
    ASSERT_TRUE(w);
    EXPECT_TRUE(d->isFullscreen);
    EXPECT_TRUE(w->isFullscreen);
    EXPECT_TRUE(w->inUsing);
    EXPECT_EQ(w->spaceId, -1);
    EXPECT_DOUBLE_EQ(w->lastShotTime.secondsSince1970, now());
    EXPECT_FALSE(w->lastPreview);
    EXPECT_FALSE(d->curPlaceholder);
    EXPECT_EQ(d->currentSpaceId, -1);
}

// The first check opens a placeholder while the Space is still unknown. The second check finds it
// in the window list, takes its window number as the Space id, maps the id to it and gives that id
// to window 11. After a switch, Space 2 gets a second placeholder. Back on Space 1, the old
// placeholder in the list names the Space, so no new one opens.
TEST_F(WindowCheckTest, APlaceholderTeachesTheSpaceAcrossASpaceChange) {
    check();
    ASSERT_TRUE(d->curPlaceholder);
    const auto first = d->curPlaceholder;
    EXPECT_EQ(d->currentSpaceId, -1);
    EXPECT_EQ(finderWindow(11)->spaceId, -1);
    check();
    const std::int64_t space1 = first->windowNumber();
    EXPECT_EQ(d->currentSpaceId, space1);
    EXPECT_EQ(d->curPlaceholder, first);  // seen: no new one
    EXPECT_EQ(d->spaces.at(space1), first);
    EXPECT_EQ(finderWindow(11)->spaceId, space1);

    desktop.switchSpace(2);
    runIdle();
    EXPECT_EQ(d->currentSpaceId, -1);
    EXPECT_FALSE(d->curPlaceholder);
    check();
    ASSERT_TRUE(d->curPlaceholder);
    const auto second = d->curPlaceholder;
    EXPECT_NE(second, first);
    check();
    const std::int64_t space2 = second->windowNumber();
    EXPECT_EQ(d->currentSpaceId, space2);
    EXPECT_EQ(d->spaces.size(), 2u);

    desktop.switchSpace(1);
    runIdle();
    check();
    EXPECT_EQ(d->currentSpaceId, space1);
    EXPECT_FALSE(d->curPlaceholder);  // learnt from the old placeholder: nothing new opened
    EXPECT_EQ(d->spaces.size(), 2u);
}

// Once the window has a learnt Space id and nothing credits it, each check raises missingFor by
// one, from 1 to 5. The sixth check drops the record, but the window keeps its link to the
// application.
TEST_F(WindowCheckTest, AVanishedWindowAgesOutOnlyOnItsOwnSpace) {
    check();
    check();  // chosen on the learnt Space
    const auto w = finderWindow(11);
    ASSERT_NE(w->spaceId, -1);
    desktop.activateApp(502);  // nothing credits Finder's window any more
    desktop.closeWindow(11);
    for (int i = 1; i <= 5; ++i) {
        check();
        EXPECT_EQ(w->missingFor, i);
        EXPECT_FALSE(w->stillExisting);
    }
    check();
    EXPECT_FALSE(finderWindow(11));
    EXPECT_TRUE(w->app.lock());  // ageing leaves the link
}

// A window recorded on Space 4242 is never aged from this Space, so eight checks leave missingFor
// at 0 and keep the record.
TEST_F(WindowCheckTest, AWindowOfAnotherSpaceDoesNotAge) {
    check();
    check();
    const auto w = finderWindow(11);
    w->spaceId = 4242;
    desktop.activateApp(502);
    desktop.closeWindow(11);
    for (int i = 0; i < 8; ++i) check();
    EXPECT_EQ(w->missingFor, 0);
    EXPECT_EQ(finderWindow(11), w);
}

// A window is added by hand to Safari's record so the test can see that terminating Safari clears
// the record's windows and leaves that window's application link expired, while Finder's record
// stays.
TEST_F(WindowCheckTest, ATerminatedApplicationLosesItsRecordAtTheNextCheck) {
    desktop.activateApp(502);
    check();
    auto safari = d->apps.at(502);
    const auto kept = Window::make(safari, 77, std::nullopt);
    safari->windows[77] = kept;
    desktop.activateApp(501);
    desktop.terminateApp(502);
    check();
    EXPECT_EQ(d->apps.count(502), 0u);
    EXPECT_TRUE(safari->windows.empty());
    EXPECT_FALSE(kept->app.lock());
    EXPECT_EQ(d->apps.count(501), 1u);
}

// A window server that gives no list is not an empty desktop: the check ends with every
// record kept and marked unseen, and neither ages a window nor opens a placeholder.
TEST_F(WindowCheckTest, NoWindowListEndsTheCheckWithTheRecordsKept) {
    check();
    check();
    const auto w = finderWindow(11);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->inUsing);
    const auto placeholder = d->curPlaceholder;
    const auto lastChoice = d->lastAppWin;
    // Eight failing lists are more than the five missing checks that would age a window out, so a
    // record that survives shows the failure does not count as absence.
    desktop.setWindowListFails(true);
    for (int i = 0; i < 8; ++i) check();
    EXPECT_EQ(finderWindow(11), w);
    EXPECT_FALSE(w->stillExisting);
    EXPECT_FALSE(w->inUsing);
    EXPECT_EQ(w->missingFor, 0);
    EXPECT_EQ(d->curPlaceholder, placeholder);
    EXPECT_EQ(d->lastAppWin, lastChoice);
    desktop.setWindowListFails(false);
    check();
    EXPECT_TRUE(w->stillExisting);
}

// Starting full screen with no front application checks that the check clears the full-screen flag
// before it ends early.
TEST_F(WindowCheckTest, NoFrontApplicationEndsTheCheckAfterTheFullScreenReset) {
    d->isFullscreen = true;
    d->curFrontApp = nullptr;
    manager->curDisplay = nullptr;  // so that the check records no front application either
    check();
    EXPECT_FALSE(d->isFullscreen);
    EXPECT_TRUE(d->apps.empty());
}

// Three screens side by side, each with a record of the display manager.
class OtherDisplayTest : public WindowModelFixture {
protected:
    // Three 1440 x 900 screens side by side, with Finder running. Each display has no records
    // until hold adds them.
    void SetUp() override {
        screen(1, Rect{0, 0, 1440, 900});
        screen(2, Rect{1440, 0, 1440, 900});
        screen(3, Rect{2880, 0, 1440, 900});
        launch(501, "Finder");
        start();
    }
    // Gives the display a Finder record, if it has none, and a window under the given number in
    // it.
    void hold(std::uint32_t displayId, std::int64_t number) {
        windowOf(record(*display(displayId), 501), number);
    }
};

// The search skips the given display and returns the first other display, in the manager's order,
// that holds the number. Both -1 and a number nobody holds give nullptr.
TEST_F(OtherDisplayTest, FindsTheFirstOtherDisplayThatHoldsTheWindow) {
    hold(1, 5);
    hold(2, 6);
    hold(3, 6);
    const auto& m = *manager;
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(1), -1), nullptr);
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(1), 5), nullptr);  // only itself
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(1), 99), nullptr);
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(1), 6), display(2));
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(2), 6), display(3));
    EXPECT_EQ(m.getOtherDisplayWithWindow(*display(2), 5), display(1));
}

// Both entries are Finder candidates on display 1, so after the pass display 2's Finder record
// holds neither window: a number ends up held by one display only.
TEST_F(OtherDisplayTest, APassTakesACandidateAwayFromTheDisplayThatRemembersIt) {
    hold(2, 11);
    hold(2, 12);
    const auto front = record(*display(1), 501);
    Display::WindowListPass pass;
    display(1)->scanWindowList({entry({.number = 11, .bounds = {100, 100, 800, 500}}),
                                entry({.number = 12, .bounds = {200, 200, 300, 300}})},  // not accepted
                               std::string("Finder"), 501, *front, pass);
    EXPECT_TRUE(display(2)->apps.at(501)->windows.empty());
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
