/*
 * Checks the on-screen window list served by the simulated window server. It covers the exact keys
 * of each entry, integer versus fractional bounds, front-to-back order under raising, activation
 * and layers, filtering by the current Space, termination, injected raw entries, screen-recording
 * redaction, and the main display id. The fixture gives two Spaces with Space 1 current and
 * launches Finder (pid 501) and Safari (pid 502). Windows are opened through desktop and read back
 * through the platform's window server, where the newest window comes first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop/window_server.h"
#include "platform/platform.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Dictionary;
using platform::List;
using platform::Value;
using platform::sim::WindowSetup;

class WindowListTest : public TwoScreenDesktop {
protected:
    WindowListTest() {
        desktop.setSpaces(2, 1);
        desktop.launchApp({.pid = 501, .name = "Finder"});
        desktop.launchApp({.pid = 502, .name = "Safari"});
    }

    // It returns void because gtest's ASSERT macros may only be used in functions that return
    // void.
    void open(std::uint32_t id, std::int32_t pid, platform::Rect bounds = {10, 20, 300, 200}) {
        ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = id, .pid = pid, .bounds = bounds}));
    }

    // Unwraps the server's result with value(), so every test here expects the list to be
    // available.
    List list() const { return platform::current().windowServer->onScreenWindowList().value(); }

    std::vector<std::int64_t> ids() const {
        std::vector<std::int64_t> out;
        // Expects every entry to be a dictionary with an integer kCGWindowNumber. The
        // injected-entry test therefore reads list() directly instead of calling this.
        for (const auto& e : list()) out.push_back(*e.dictionary()->at("kCGWindowNumber").toInteger());
        return out;
    }
};

TEST_F(WindowListTest, AnEntryHasExactlyTheWindowServersKeys) {
    ASSERT_TRUE(desktop.openWindow(
        WindowSetup{.id = 7, .pid = 502, .bounds = {100, 50, 800, 600}, .title = "Start Page", .layer = 3}));
    const List l = list();
    ASSERT_EQ(l.size(), 1u);
    // The whole entry is compared as one Value, so any extra or missing key fails the test.
    const Dictionary expected{
        {"kCGWindowOwnerPID", Value(502)},
        {"kCGWindowOwnerName", Value("Safari")},
        {"kCGWindowIsOnscreen", Value(1)},
        {"kCGWindowLayer", Value(3)},
        {"kCGWindowName", Value("Start Page")},
        {"kCGWindowNumber", Value(7)},
        {"kCGWindowBounds",
         Value(
             Dictionary{{"X", Value(100)}, {"Y", Value(50)}, {"Width", Value(800)}, {"Height", Value(600)}})},
    };
    // On failure the entry's full description is printed, which shows which key differs.
    EXPECT_EQ(l[0], Value(expected)) << l[0].describe();
}

TEST_F(WindowListTest, NamesAndFlagsAsTheScenarioGivesThem) {
    ASSERT_TRUE(desktop.openWindow(WindowSetup{
        .id = 1, .pid = 501, .bounds = {0, 0, 10, 10}, .noTitle = true, .noOwner = true, .offscreen = true}));
    ASSERT_TRUE(
        desktop.openWindow(WindowSetup{.id = 2, .pid = 501, .bounds = {0, 0, 10, 10}, .owner = "Other"}));
    const List l = list();
    ASSERT_EQ(l.size(), 2u);
    // Window 2 was opened last, so it is listed first.
    const Dictionary& other = *l[0].dictionary();
    EXPECT_EQ(other.at("kCGWindowOwnerName"), Value("Other"));
    EXPECT_EQ(other.at("kCGWindowName"), Value(""));  // no title given: an empty one
    const Dictionary& bare = *l[1].dictionary();
    // noTitle drops the key altogether, unlike a title that simply isn't given, which lists as "".
    EXPECT_FALSE(bare.count("kCGWindowName"));
    EXPECT_FALSE(bare.count("kCGWindowOwnerName"));
    // offscreen only sets the flag to 0. The window still appears in the list, which holds both
    // entries.
    EXPECT_EQ(bare.at("kCGWindowIsOnscreen"), Value(0));
}

TEST_F(WindowListTest, FractionalBoundsArriveAsDoublesWholeOnesAsIntegers) {
    open(1, 501, {10.5, -180, 300, 200.25});
    const List l = list();
    const Dictionary& b = *l[0].dictionary()->at("kCGWindowBounds").dictionary();
    EXPECT_EQ(b.at("X"), Value(10.5));
    // The whole number −180 is stored as Integer, not as a double that happens to equal −180.
    EXPECT_EQ(b.at("Y").kind(), Value::Kind::Integer);
    EXPECT_EQ(b.at("Y"), Value(-180));
    EXPECT_EQ(b.at("Width").kind(), Value::Kind::Integer);
    EXPECT_EQ(b.at("Height"), Value(200.25));
}

TEST_F(WindowListTest, FrontToBackWithRaiseAndActivation) {
    open(1, 501);
    open(2, 502);
    open(3, 501);
    open(4, 502);
    // Each newly opened window goes in front of the rest.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 3, 2, 1}));
    ASSERT_TRUE(desktop.raiseWindow(1));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 4, 3, 2}));
    // Activating Safari brings its windows forward in their own order.
    ASSERT_TRUE(desktop.app(502)->activate(platform::ActivateAllWindows));
    // Safari owns windows 4 and 2. Before activation the order was 1,4,3,2; both move to the front
    // with 4 still ahead of 2, which gives 4,2,1,3.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 2, 1, 3}));
    EXPECT_EQ(desktop.frontApp()->processIdentifier(), 502);
    ASSERT_TRUE(desktop.closeWindow(2));
    // Closing window 2 leaves the others in their order.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 1, 3}));
}

TEST_F(WindowListTest, HigherLayersComeFirst) {
    // Window 1 has the higher layer, so it stays ahead of window 2 even though window 2 is newer.
    ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = 1, .pid = 501, .bounds = {0, 0, 5, 5}, .layer = 25}));
    open(2, 501);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(WindowListTest, OnlyTheCurrentSpaceAndAllSpaceWindowsAreListed) {
    ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = 1, .pid = 501, .bounds = {0, 0, 5, 5}, .space = 1}));
    ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = 2, .pid = 501, .bounds = {0, 0, 5, 5}, .space = 2}));
    ASSERT_TRUE(
        desktop.openWindow(WindowSetup{.id = 3, .pid = 501, .bounds = {0, 0, 5, 5}, .allSpaces = true}));
    // Window 2 is on Space 2 and is left out. Window 3, on all Spaces and opened last, comes
    // first.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 1}));
    ASSERT_TRUE(desktop.switchSpace(2));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 2}));
    // Activation raises only the windows of the current Space.
    open(4, 502);
    ASSERT_TRUE(desktop.activateApp(501));
    // Before this the order was 4,3,2. Finder's windows 3 and 2 move ahead of Safari's 4, keeping
    // their own order, while window 1 on Space 1 stays unlisted.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 2, 4}));
    ASSERT_TRUE(desktop.switchSpace(1));
    // Window 4 was opened while Space 2 was current and stays there, so it is not listed here.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 1}));
}

TEST_F(WindowListTest, TerminatingAnAppRemovesItsWindowsAndPassesTheFrontOn) {
    open(1, 501);
    open(2, 502);
    desktop.activateApp(501);
    auto finder = desktop.app(501);
    ASSERT_TRUE(desktop.terminateApp(501));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{2}));
    // A handle kept from before the termination still answers: it reports that it is terminated
    // and refuses to activate.
    EXPECT_TRUE(finder->isTerminated());
    EXPECT_FALSE(finder->activate(0));
    EXPECT_EQ(desktop.app(501), nullptr);
    // The front passes to the remaining app, Safari.
    EXPECT_EQ(platform::current().workspace->frontmostApplication()->processIdentifier(), 502);
    // A window cannot be opened for the pid of a terminated app.
    EXPECT_FALSE(desktop.openWindow(WindowSetup{.id = 3, .pid = 501, .bounds = {0, 0, 5, 5}}));
}

TEST_F(WindowListTest, InjectedEntriesFollowTheWindowsAsTheyAre) {
    open(1, 501);
    // Injected values are appended after the real windows without being checked, so a
    // non-dictionary entry, or a window number that is a string, comes back unchanged.
    desktop.injectWindowListEntry(Value("not a dictionary"));
    desktop.injectWindowListEntry(Value(Dictionary{{"kCGWindowNumber", Value("x")}}));
    const List l = list();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1], Value("not a dictionary"));
    EXPECT_EQ(l[2].dictionary()->at("kCGWindowNumber"), Value("x"));
}

TEST_F(WindowListTest, WithoutScreenRecordingOtherProcessesWindowNamesAreLeftOut) {
    ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = 1, .pid = 501, .bounds = {0, 0, 5, 5}, .title = "Docs"}));
    ASSERT_TRUE(desktop.openWindow(WindowSetup{.id = 2,
                                              .pid = platform::sim::SimDesktop::kProgramPid,
                                              .bounds = {0, 0, 5, 5},
                                              .title = "Vantorel"}));
    desktop.setScreenRecordingPermitted(false);
    const List l = list();
    // The program's own window (kProgramPid) keeps its name; it was opened last, so it is listed
    // first.
    EXPECT_EQ(l[0].dictionary()->at("kCGWindowName"), Value("Vantorel"));
    EXPECT_FALSE(l[1].dictionary()->count("kCGWindowName"));
    // Finder's window loses only its name, and its owner name stays in the entry.
    EXPECT_EQ(l[1].dictionary()->at("kCGWindowOwnerName"), Value("Finder"));
}

TEST_F(WindowListTest, MainDisplayIdFollowsTheMainScreen) {
    platform::WindowServer& server = *platform::current().windowServer;
    EXPECT_EQ(server.mainDisplayID(), 1u);
    desktop.setMainScreen(2);
    EXPECT_EQ(server.mainDisplayID(), 2u);
    desktop.setNoMainScreen();
    EXPECT_EQ(server.mainDisplayID(), 1u);  // no main screen: the first screen's id
    desktop.disconnectScreen(1);
    desktop.disconnectScreen(2);
    // With every screen disconnected there is no first screen to fall back on, and the id is 0.
    EXPECT_EQ(server.mainDisplayID(), 0u);
}

}  // namespace
}  // namespace vantorel::testing
