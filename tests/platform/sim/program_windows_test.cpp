/*
 * Checks the program's own windows on the simulated desktop: their numbers, their entries in the
 * window server's on-screen list, frame geometry, ordering, Spaces, key and main status, panels,
 * lifetime and what the screen shows. Windows are made through the platform's window system and,
 * once ordered in, are read back through onScreenWindowList, whose entries are dictionaries keyed
 * by CoreGraphics window keys. Activation and Space changes made during a call are announced only
 * when the main loop runs, so several tests call loop().runUntilIdle() between steps to let that
 * state settle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/window_server.h"
#include "platform/desktop/window_system.h"
#include "platform/desktop/workspace.h"
#include "platform/platform.h"
#include "platform/scenegraph/scene_view.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Rect;
using platform::WindowRef;
namespace WindowStyle = platform::WindowStyle;

// A titled window gets a title bar, which makes its frame 28 points taller than its content rect.
constexpr std::uint32_t kTitled = WindowStyle::Titled | WindowStyle::Closable;

// The program's windows on a desktop with three Spaces, Space 1 current, and one other
// application in front.
class ProgramWindowsTest : public TwoScreenDesktop {
protected:
    ProgramWindowsTest() {
        desktop.setSpaces(3, 1);
        // The other application, pid 501, lets tests make the program inactive by activating it,
        // and lets them open windows that the program does not own.
        desktop.launchApp({.pid = 501, .name = "Finder"});
    }

    platform::WindowSystem& windows() { return *platform::current().windows; }
    // Each window made here is titled "w" but not ordered in, so it stays out of the window list
    // until a test orders it front.
    WindowRef makeWindow(Rect content = {100, 100, 300, 200}, std::uint32_t style = kTitled) {
        auto w = windows().makeWindow(content, style);
        w->setTitle("w");
        return w;
    }
    // Only while the program is active does bringing a window of another Space forward switch
    // Space, and panels come back; these effects are announced on the main loop.
    void activateProgram() { platform::current().application->activate(true); }

    // The window-list entry with that number; null when it is not listed.
    const platform::Dictionary* listed(std::uint32_t number) {
        // The list is kept in list_ because the returned pointer points into it. The next call
        // replaces the list, so a pointer from an earlier call must not be used after it. Entries
        // that are not dictionaries or that lack a number are skipped.
        list_ = platform::current().windowServer->onScreenWindowList().value();
        for (const auto& v : list_) {
            const auto* d = v.dictionary();
            if (!d) continue;
            const auto it = d->find("kCGWindowNumber");
            if (it != d->end() && it->second.toInteger() == static_cast<std::int64_t>(number)) return d;
        }
        return nullptr;
    }
    // Numbers in the window list, front to back.
    std::vector<std::int64_t> listedNumbers() {
        std::vector<std::int64_t> out;
        const platform::List list = platform::current().windowServer->onScreenWindowList().value();
        for (const auto& v : list)
            if (const auto* d = v.dictionary()) out.push_back(*d->at("kCGWindowNumber").toInteger());
        return out;
    }

    platform::List list_;
};

// Program windows are numbered from 9000 upward in creation order, and any number another
// application's window already holds is skipped. Here 9001 is taken by the window opened first, so
// the three windows get 9000, 9002 and 9003.
TEST_F(ProgramWindowsTest, NumbersAreDeterministicAndSkipNumbersOtherWindowsUse) {
    ASSERT_TRUE(desktop.openWindow({.id = 9001, .pid = 501, .bounds = {0, 0, 10, 10}}));
    auto a = makeWindow();
    auto b = makeWindow();
    auto c = makeWindow();
    EXPECT_EQ(a->windowNumber(), 9000u);
    EXPECT_EQ(b->windowNumber(), 9002u);
    EXPECT_EQ(c->windowNumber(), 9003u);
}

// The entry carries the program's pid 1000 and shows its level as the layer number: 3 for
// Floating, 25 for Status. The list is rebuilt on each call, so changes made after ordering in
// show without reordering.
TEST_F(ProgramWindowsTest, AnOrderedInWindowIsListedAsTheProgramsWithItsLevelAndTitle) {
    auto w = makeWindow();
    w->setLevel(platform::WindowLevel::Floating);
    EXPECT_EQ(listed(w->windowNumber()), nullptr) << "not listed before it is ordered in";
    w->orderFront();
    const auto* e = listed(w->windowNumber());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->at("kCGWindowOwnerPID").toInteger(), 1000);
    EXPECT_EQ(*e->at("kCGWindowOwnerName").text(), "Vantorel");
    EXPECT_EQ(*e->at("kCGWindowName").text(), "w");
    EXPECT_EQ(e->at("kCGWindowLayer").toInteger(), 3);
    EXPECT_EQ(e->at("kCGWindowIsOnscreen").toInteger(), 1);
    // A later change of title and level shows in the next list.
    w->setTitle("renamed");
    w->setLevel(platform::WindowLevel::Status);
    e = listed(w->windowNumber());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e->at("kCGWindowName").text(), "renamed");
    EXPECT_EQ(e->at("kCGWindowLayer").toInteger(), 25);
}

// Frames are global points with y up; the window list's bounds have their origin at the
// primary screen's top-left corner (900 high) with y down.
TEST_F(ProgramWindowsTest, BoundsAreTheFrameFlippedIntoWindowListSpace) {
    struct Case {
        Rect frame;
        double x, y, width, height;
    };
    // Y in the list is 900 minus the frame's top (y + height): a top of 0 + 50 gives 850, 600 +
    // 300 gives 0, and screen 2's 1080-point height gives -180.
    const Case cases[] = {
        {{0, 0, 100, 50}, 0, 850, 100, 50},
        {{200, 600, 300, 300}, 200, 0, 300, 300},
        {{1440, 0, 1920, 1080}, 1440, -180, 1920, 1080},  // the taller screen 2, whole
        {{10.5, 20, 30, 40}, 10.5, 840, 30, 40},
    };
    auto w = makeWindow();
    w->orderFront();
    for (const auto& c : cases) {
        // Each case has a distinct x, so the trace names the failing case.
        SCOPED_TRACE(c.x);
        w->setFrame(c.frame, true);
        const auto* e = listed(w->windowNumber());
        ASSERT_NE(e, nullptr);
        const auto* b = e->at("kCGWindowBounds").dictionary();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->at("X").toDouble(), c.x);
        EXPECT_EQ(b->at("Y").toDouble(), c.y);
        EXPECT_EQ(b->at("Width").toDouble(), c.width);
        EXPECT_EQ(b->at("Height").toDouble(), c.height);
    }
}

TEST_F(ProgramWindowsTest, ATitledFrameIsTheContentRectPlusTheTitleBar) {
    auto w = makeWindow({100, 100, 300, 200});
    // 200 points of content plus the 28-point title bar make the frame 228 high, with the content
    // at the frame's bottom.
    EXPECT_EQ(w->frame(), (Rect{100, 100, 300, 228}));
    EXPECT_EQ(w->contentRect(), (Rect{100, 100, 300, 200}));
    // setContentSize keeps the top-left corner.
    w->setContentSize({400, 100});
    // The top stays at 100 + 228 = 328, so a content 100 high gives a frame 128 high starting at
    // 328 - 128 = 200.
    EXPECT_EQ(w->frame(), (Rect{100, 200, 400, 128}));
    auto borderless = makeWindow({5, 5, 10, 10}, WindowStyle::Borderless);
    // A borderless window has no title bar, so its frame equals its content rect and it has no
    // close button.
    EXPECT_EQ(borderless->frame(), (Rect{5, 5, 10, 10}));
    EXPECT_EQ(borderless->standardWindowButton(platform::WindowButtonKind::Close), nullptr);
}

TEST_F(ProgramWindowsTest, OrderingFrontBackAndOut) {
    // Window 7 belongs to the other application and stays behind the program's windows a (9000)
    // and b (9001) when they are ordered front.
    ASSERT_TRUE(desktop.openWindow({.id = 7, .pid = 501, .bounds = {0, 0, 10, 10}}));
    auto a = makeWindow();
    auto b = makeWindow();
    a->orderFront();
    b->orderFront();
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9001, 9000, 7}));
    a->orderFront();
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9000, 9001, 7}));
    // orderBack sends a behind every listed window, including the other application's.
    a->orderBack();
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9001, 7, 9000}));
    a->orderOut();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9001, 7}));
    a->orderFront();
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9000, 9001, 7}));
    a->makeKeyWindow();
    // Making a key first lets the test check that close also takes key status away.
    a->close();
    EXPECT_TRUE(a->isClosed());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9001, 7}));
    a->makeKeyWindow();
    EXPECT_FALSE(a->isKeyWindow()) << "a closed window is not on screen to be key";
    // makeKeyAndOrderFront reopens the closed window, lists it front-most again and makes it key.
    a->makeKeyAndOrderFront();
    EXPECT_FALSE(a->isClosed()) << "a closed window is kept and can be shown again";
    EXPECT_TRUE(a->isKeyWindow());
    EXPECT_EQ(listedNumbers(), (std::vector<std::int64_t>{9000, 9001, 7}));
}

// The window is tied to the Space that is current when it is first ordered in, not to the Space
// current when it is made.
TEST_F(ProgramWindowsTest, AWindowBelongsToTheSpaceItWasFirstOrderedInOn) {
    desktop.switchSpace(2);
    auto w = makeWindow();
    w->orderFront();
    ASSERT_NE(listed(w->windowNumber()), nullptr);
    desktop.switchSpace(1);
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
    // Ordered out and in again on Space 1 (program not active): it stays on Space 2.
    w->orderOut();
    w->orderFront();
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
    EXPECT_EQ(desktop.currentSpace(), 1);
    desktop.switchSpace(2);
    EXPECT_NE(listed(w->windowNumber()), nullptr);
    desktop.switchSpace(3);
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
}

TEST_F(ProgramWindowsTest, AWindowOnAllSpacesIsListedOnEverySpace) {
    auto w = makeWindow();
    // CanJoinAllSpaces makes one ordered-in window appear in the list of all three Spaces.
    w->setCollectionBehavior(platform::WindowCollection::CanJoinAllSpaces);
    w->orderFront();
    for (int space : {1, 2, 3}) {
        desktop.switchSpace(space);
        EXPECT_NE(listed(w->windowNumber()), nullptr) << space;
    }
}

// Making a window of another Space key, or ordering it front, while the program is active
// brings that Space forward; the notification comes on the main loop, not during the call.
TEST_F(ProgramWindowsTest, BringingAWindowOfAnotherSpaceForwardWhileActiveSwitchesSpace) {
    // Each round uses a fresh window. At the end of the round the other application is activated
    // and the loop drained, so the next round starts with the program inactive.
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey);
        desktop.switchSpace(2);
        auto w = makeWindow();
        w->orderFront();
        desktop.switchSpace(1);
        // Draining the loop before the observer is added delivers the earlier Space switches
        // first, so notified counts only the switch this round causes.
        loop().runUntilIdle();
        int notified = 0;
        auto token = platform::current().workspace->observeActiveSpaceChange([&] { ++notified; });
        activateProgram();
        if (byKey)
            w->makeKeyWindow();
        else
            w->orderFront();
        // The Space has already changed when the call returns, but its notification waits for the
        // loop.
        EXPECT_EQ(desktop.currentSpace(), 2);
        EXPECT_EQ(notified, 0);
        loop().runUntilIdle();
        EXPECT_EQ(notified, 1);
        EXPECT_NE(listed(w->windowNumber()), nullptr);
        desktop.activateApp(501);
        loop().runUntilIdle();
    }
}

TEST_F(ProgramWindowsTest, WhileInactiveBringingAWindowForwardLeavesTheSpaceAlone) {
    desktop.switchSpace(2);
    auto w = makeWindow();
    w->orderFront();
    desktop.switchSpace(1);
    // The program is never activated here, so even makeKeyAndOrderFront leaves Space 1 current and
    // the window stays unlisted.
    w->makeKeyAndOrderFront();
    EXPECT_EQ(desktop.currentSpace(), 1);
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
}

TEST_F(ProgramWindowsTest, KeyAndMainMoveWithResignations) {
    // This Window subclass logs each become and resign call under its title. log must be set
    // before any of those calls runs.
    struct Recorder : platform::Window {
        using Window::Window;
        std::vector<std::string>* log = nullptr;
        void becomeKey() override { log->push_back(title() + " key"); }
        void resignKey() override { log->push_back(title() + " resign key"); }
        void becomeMain() override { log->push_back(title() + " main"); }
        void resignMain() override { log->push_back(title() + " resign main"); }
    };
    std::vector<std::string> log;
    auto a =
        std::make_shared<Recorder>(Rect{0, 0, 10, 10}, kTitled, platform::BackingStoreType::Buffered, true);
    auto b =
        std::make_shared<Recorder>(Rect{0, 0, 10, 10}, kTitled, platform::BackingStoreType::Buffered, true);
    a->setTitle("a");
    b->setTitle("b");
    a->log = b->log = &log;
    activateProgram();
    // The loop runs after activation so the program is already active when the first window
    // becomes key.
    loop().runUntilIdle();
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    // Key moves before main: a resigns key and b becomes key, and only then does a resign main and
    // b become main.
    EXPECT_EQ(log, (std::vector<std::string>{"a key", "a main", "a resign key", "b key", "a resign main",
                                             "b main"}));
    EXPECT_EQ(windows().keyWindow(), b);
    EXPECT_EQ(windows().mainWindow(), b);
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_FALSE(a->isMainWindow());
    log.clear();
    b->orderOut();
    // Ordering out the window that is both key and main resigns both, leaving no key window.
    EXPECT_EQ(log, (std::vector<std::string>{"b resign key", "b resign main"}));
    EXPECT_EQ(windows().keyWindow(), nullptr);
}

TEST_F(ProgramWindowsTest, APlainPanelBecomesKeyButLeavesTheMainWindowAlone) {
    auto main = makeWindow();
    // A utility panel can become key without becoming main, so the earlier main window keeps main
    // status.
    auto panel = windows().makePanel({0, 0, 50, 50}, kTitled | WindowStyle::UtilityWindow);
    activateProgram();
    main->makeKeyAndOrderFront();
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_FALSE(panel->isMainWindow());
    EXPECT_TRUE(main->isMainWindow());
}

// A panel hides while the program is not active and comes back when it is active again;
// the key window resigns when the program stops being active. Both arrive on the main loop.
TEST_F(ProgramWindowsTest, DeactivationHidesPanelsAndResignsKeyOnTheLoop) {
    auto panel = windows().makePanel({0, 0, 50, 50}, kTitled | WindowStyle::UtilityWindow);
    auto window = makeWindow();
    activateProgram();
    loop().runUntilIdle();
    panel->orderFront();
    window->makeKeyAndOrderFront();
    // Activating the other application changes nothing at once. The panel hides and the key window
    // resigns only when the loop runs below.
    desktop.activateApp(501);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    loop().runUntilIdle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(listed(panel->windowNumber()), nullptr);
    EXPECT_NE(listed(window->windowNumber()), nullptr) << "a plain window stays";
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_FALSE(window->isMainWindow());
    // Activating the program again brings the panel back into the list once the loop has run.
    activateProgram();
    loop().runUntilIdle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(listed(panel->windowNumber()), nullptr);
}

TEST_F(ProgramWindowsTest, AnOrderedInWindowIsKeptUntilItIsClosed) {
    // Only a weak pointer outlives the block, so it shows whether something else keeps the window
    // alive.
    std::weak_ptr<platform::Window> weak;
    {
        auto w = makeWindow();
        weak = w;
        w->orderFront();
    }
    ASSERT_FALSE(weak.expired()) << "the window system keeps a shown window";
    const std::uint32_t number = weak.lock()->windowNumber();
    EXPECT_NE(listed(number), nullptr);
    EXPECT_EQ(windows().orderedWindows().size(), 1u);
    // Closing releases the window system's hold, and since nothing else holds the window, it is
    // destroyed.
    weak.lock()->close();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(listed(number), nullptr);
}

TEST_F(ProgramWindowsTest, AWindowDroppedWhileOrderedOutLeavesNoTrace) {
    auto w = makeWindow();
    const auto number = w->windowNumber();
    w->orderFront();
    // Ordering out drops the window system's hold, so resetting the last shared pointer destroys
    // the window and nothing stays ordered.
    w->orderOut();
    w.reset();
    EXPECT_EQ(listed(number), nullptr);
    EXPECT_TRUE(windows().orderedWindows().empty());
}

TEST_F(ProgramWindowsTest, ARestartClosesTheWindowsAndDetachesTheOldOnes) {
    auto w = makeWindow();
    w->orderFront();
    // The restart takes the program's windows off the list. A window from before it stays
    // allocated but no longer reaches the window system, while windows made afterwards are listed
    // as usual.
    sim.restartProcess();
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
    EXPECT_FALSE(w->isVisible());
    w->orderFront();  // the old process's window does nothing any more
    EXPECT_EQ(listed(w->windowNumber()), nullptr);
    auto fresh = makeWindow();
    fresh->orderFront();
    EXPECT_NE(listed(fresh->windowNumber()), nullptr);
}

TEST_F(ProgramWindowsTest, DescribeListsEveryWindowOfTheProgram) {
    desktop.switchSpace(2);
    auto w = makeWindow({10, 20, 30, 40});
    w->orderFront();
    auto hidden = makeWindow({0, 0, 5, 5}, WindowStyle::Borderless);
    // Each program window is described, including the borderless one that was never ordered in,
    // which has no Space and is not visible. The titled frame is 28 points taller than its
    // 40-point content.
    EXPECT_EQ(platform::sim::describeProgramWindows(sim.windows()),
              (std::vector<std::string>{
                  "window number=9000 title=\"w\" level=0 frame=10,20,30,68 space=2 visible=1 key=0 main=0",
                  "window number=9001 title=\"w\" level=0 frame=0,0,5,5 space=none visible=0 key=0 main=0"}));
}

// The screen shows a program window as it draws itself: its background colour, its title
// bar, and its content view below the title bar; its own pixels never reach a capture that
// leaves the program out.
TEST_F(ProgramWindowsTest, TheScreenShowsWhatAProgramWindowDraws) {
    auto w = makeWindow(Rect{100, 100, 300, 200});
    w->setBackgroundColor(platform::Color::rgba(0, 0, 1, 1));
    // The scene view fills the lower 100 of the content's 200 points, so its red covers y 100..200
    // and the blue window background shows above it.
    auto content = std::make_shared<platform::SceneView>(Rect{0, 0, 300, 100});
    content->backgroundColor = platform::Color::rgba(1, 0, 0, 1);
    const auto holder = std::make_shared<platform::ui::PlatformView>();
    holder->addSubview(content);
    w->setContentView(holder);
    w->orderFront();
    const auto screen = desktop.composeScreen(kBuiltIn);
    ASSERT_TRUE(screen);
    // Screen 1 is 900 points high at scale 2; the content spans y 100...300 (points, y up)
    // and the scene view its lower half.
    const auto at = [&](double x, double y) { return screen->pixel(int(x * 2), int((900 - y) * 2)); };
    EXPECT_EQ(at(150, 150), (platform::Rgba8{255, 0, 0, 255})) << "the scene view";
    EXPECT_EQ(at(150, 250), (platform::Rgba8{0, 0, 255, 255})) << "the window's background";
    // The title bar runs from y 300 to 328 and is drawn in the window's background colour.
    EXPECT_EQ(at(150, 310), (platform::Rgba8{0, 0, 255, 255})) << "the title bar";
    // Passing the program's pid leaves its windows out of the capture, so the red content must not
    // appear in it.
    const auto captured = desktop.composeScreen(kBuiltIn, {platform::sim::SimDesktop::kProgramPid});
    EXPECT_NE(captured->pixel(300, 1200), (platform::Rgba8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace vantorel::testing
