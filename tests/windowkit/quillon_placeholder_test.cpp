/*
 * Tests QuillonPlaceholder: its initial properties, its content tree, a background colour with no
 * RGB form, how it appears in the window server across Spaces, that it stays on screen while the
 * program is inactive, and that making it key from another Space switches to that Space. The
 * fixture sets up Spaces so that the tests can switch between Space 1 and Space 2. entryTitled
 * looks the window up by its title in a fresh on-screen list.
 */
#include "src/windowkit/quillon_placeholder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/value.h"
#include "platform/desktop/window_server.h"
#include "platform/platform.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "src/windowkit/empty_view.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::WindowButtonKind;
namespace ui = platform::ui;

// Formats a rect as minX,minY,width,height. The property rows compare these strings.
std::string text(const platform::Rect& r) {
    return platform::formatNumber(r.minX()) + "," + platform::formatNumber(r.minY()) + "," +
           platform::formatNumber(r.width()) + "," + platform::formatNumber(r.height());
}
// Formats a colour as red,green,blue,alpha.
std::string text(const platform::Color& c) {
    return platform::formatNumber(c.red) + "," + platform::formatNumber(c.green) + "," +
           platform::formatNumber(c.blue) + "," + platform::formatNumber(c.alpha);
}
// Maps a boolean to "1" or "0".
std::string flag(bool b) { return b ? "1" : "0"; }

class QuillonPlaceholderTest : public TwoScreenDesktop {
protected:
    // Gives the desktop the Spaces that the Space tests switch between.
    QuillonPlaceholderTest() { desktop.setSpaces(2, 1); }

    // The list is stored in list_ because the returned pointer points into it. Each call replaces
    // list_, which invalidates any pointer from an earlier call. Entries without kCGWindowName are
    // skipped, and the name's text() is dereferenced directly.
    const platform::Dictionary* entryTitled(const std::string& title) {
        list_ = platform::current().windowServer->onScreenWindowList().value();
        for (const auto& v : list_)
            if (const auto* d = v.dictionary();
                d && d->count("kCGWindowName") && *d->at("kCGWindowName").text() == title)
                return d;
        return nullptr;
    }
    platform::List list_;
};

TEST_F(QuillonPlaceholderTest, EveryPropertyOfTheInitialiser) {
    const auto w = QuillonPlaceholder::make();
    using W = const QuillonPlaceholder&;
    struct Case {
        const char* property;
        std::function<std::string(W)> read;
        std::string expected;
    };
    // The content-size row keeps the text from the first comma at or after index 4. For
    // "720,588,0,0", that search finds the comma at index 7 and leaves ",0,0". For the frame, 720
    // is 1440 / 2 for a zero-width window. An exact vertical centre would be 70 + (806 - 28) / 2 =
    // 459, so 588 sits 129 higher.
    const Case cases[] = {
        {"level", [](W w) { return std::to_string(w.level()); }, "0"},
        {"style mask", [](W w) { return std::to_string(w.styleMask()); }, "19"},
        {"backing", [](W w) { return std::to_string(static_cast<int>(w.backingType())); }, "2"},
        {"deferred", [](W w) { return flag(w.isDeferred()); }, "1"},
        {"collection behaviour", [](W w) { return std::to_string(w.collectionBehavior()); }, "256"},
        {"title", [](W w) { return w.title(); }, "vantorel"},
        {"title visibility", [](W w) { return std::to_string(static_cast<int>(w.titleVisibility())); }, "1"},
        {"transparent title bar", [](W w) { return flag(w.titlebarAppearsTransparent()); }, "1"},
        {"movable by background", [](W w) { return flag(w.isMovableByWindowBackground()); }, "0"},
        {"hides on deactivate", [](W w) { return flag(w.hidesOnDeactivate()); }, "0"},
        {"close hidden", [](W w) { return flag(w.standardWindowButton(WindowButtonKind::Close)->isHidden); },
         "1"},
        {"miniaturise hidden",
         [](W w) { return flag(w.standardWindowButton(WindowButtonKind::Miniaturize)->isHidden); }, "1"},
        {"zoom hidden", [](W w) { return flag(w.standardWindowButton(WindowButtonKind::Zoom)->isHidden); },
         "1"},
        {"animation", [](W w) { return std::to_string(static_cast<int>(w.animationBehavior())); }, "4"},
        {"opaque", [](W w) { return flag(w.isOpaque()); }, "0"},
        // The system's window-background colour with alpha 0.
        {"background", [](W w) { return text(w.backgroundColor()); }, "0.925,0.925,0.925,0"},
        {"can become key", [](W w) { return flag(w.canBecomeKey()); }, "1"},
        {"can become main", [](W w) { return flag(w.canBecomeMain()); }, "1"},
        {"content size", [](W w) { return text(w.contentRect()).substr(text(w.contentRect()).find(',', 4)); },
         ",0,0"},
        // Centred on screen 1's visible frame (0,70,1440,806), somewhat above the middle; the
        // frame is the title bar alone.
        {"frame", [](W w) { return text(w.frame()); }, "720,588,0,28"},
        {"on screen", [](W w) { return flag(w.isVisible()); }, "0"},
    };
    // Each failure is tagged with its row's property name.
    for (const auto& c : cases) EXPECT_EQ(c.read(*w), c.expected) << c.property;
}

TEST_F(QuillonPlaceholderTest, ItsContentIsAnEmptyViewWithPaddingIgnoringTheSafeArea) {
    const auto w = QuillonPlaceholder::make();
    const auto* hosting = dynamic_cast<const ui::HostingView*>(w->contentView().get());
    ASSERT_NE(hosting, nullptr);
    // Unlike the panel, the safe-area modifier here is the hosting view's root, with no background
    // or environment layers above it.
    const auto* safe = dynamic_cast<const ui::IgnoresSafeArea*>(hosting->rootView().get());
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->regions, ui::SafeAreaRegions::All);
    EXPECT_EQ(safe->edges, ui::Edges::All);
    const auto* padding = dynamic_cast<const ui::Padding*>(safe->content().get());
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->length, 10);
    EXPECT_EQ(padding->edges, ui::Edges::All);
    const auto* empty = dynamic_cast<const EmptyView*>(padding->content().get());
    ASSERT_NE(empty, nullptr);
    // The EmptyView has exactly one child, a Text.
    const auto body = empty->children();
    ASSERT_EQ(body.size(), 1u);
    const auto* t = dynamic_cast<const ui::Text*>(body[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), "Empty view");
    // Installing the content links the view back to the placeholder as its window.
    EXPECT_EQ(w->contentView()->window(), w);
}

TEST_F(QuillonPlaceholderTest, ABackgroundColourWithoutRgbFormLeavesTheColourAndStillCentres) {
    // With no RGB background colour, the colour stays default and the frame is unchanged.
    sim.windows().setWindowBackgroundColor(std::nullopt);
    const auto w = QuillonPlaceholder::make();
    EXPECT_EQ(w->backgroundColor(), platform::Color{});
    EXPECT_EQ(text(w->frame()), "720,588,0,28");
}

TEST_F(QuillonPlaceholderTest, OrderedFrontItIsListedUnderItsTitleOnItsSpaceOnly) {
    const auto w = QuillonPlaceholder::make();
    // The placeholder is ordered front without activating the program. The layer in the entry is
    // 0, which matches the window's level.
    w->orderFront();
    const auto* e = entryTitled("vantorel");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e->at("kCGWindowOwnerName").text(), "Vantorel");
    EXPECT_EQ(e->at("kCGWindowOwnerPID").toInteger(), 1000);
    EXPECT_EQ(e->at("kCGWindowIsOnscreen").toInteger(), 1);
    EXPECT_EQ(e->at("kCGWindowLayer").toInteger(), 0);
    EXPECT_EQ(e->at("kCGWindowNumber").toInteger(), static_cast<std::int64_t>(w->windowNumber()));
    // The window lives on Space 1, so it drops out of the on-screen list on Space 2 and comes back
    // on Space 1.
    desktop.switchSpace(2);
    EXPECT_EQ(entryTitled("vantorel"), nullptr);
    desktop.switchSpace(1);
    EXPECT_NE(entryTitled("vantorel"), nullptr);
}

TEST_F(QuillonPlaceholderTest, ItStaysListedWhileTheProgramIsNotActive) {
    platform::current().application->activate(true);
    const auto w = QuillonPlaceholder::make();
    w->orderFront();
    // Launches another program while the placeholder is shown. Because hidesOnDeactivate is off,
    // one second of loop time must not take the window off screen.
    desktop.launchApp({.pid = 501, .name = "Finder"});
    runFor(1);
    EXPECT_NE(entryTitled("vantorel"), nullptr);
    EXPECT_TRUE(w->isVisible());
}

// The Space switch: activate the program, then orderFront, makeKeyWindow and
// makeKeyAndOrderFront on the placeholder of the other Space.
TEST_F(QuillonPlaceholderTest, MakingItKeyFromAnotherSpaceBringsItsSpaceForward) {
    // Made while Space 2 is current, so the placeholder belongs to Space 2.
    desktop.switchSpace(2);
    const auto w = QuillonPlaceholder::make();
    w->orderFront();
    desktop.switchSpace(1);
    // Delivers the notification for the switch back to Space 1 before the observer is registered,
    // so notified counts only the switch that follows.
    runFor(0.1);
    int notified = 0;
    // The observer stays registered for as long as token lives.
    auto token = platform::current().workspace->observeActiveSpaceChange([&] { ++notified; });
    platform::current().application->activate(true);
    w->orderFront();
    w->makeKeyWindow();
    w->makeKeyAndOrderFront();
    // The Space change itself is synchronous, but the notification waits for the loop. It arrives
    // once, even though three calls brought the window forward.
    EXPECT_EQ(desktop.currentSpace(), 2);
    EXPECT_EQ(notified, 0);
    runFor(0.1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_TRUE(w->isMainWindow());
    EXPECT_NE(entryTitled("vantorel"), nullptr);
}

}  // namespace
}  // namespace vantorel::testing
