/*
 * Tests QuillonPanel wrapped around PanelProbe. PanelProbe is a representable that copies the
 * floating panel named in its environment into a slot shared with the fixture, so a test can
 * compare that slot with the panel itself. The fixture launches a second program so that
 * activating it can make ours resign. open() is the single opening sequence the tests use, and
 * listed() asks the window server whether a window is on screen. The tests cover the initial
 * properties, the modifier tree around the content, opening, the two ways the panel closes, a
 * background colour with no RGB form, and content taller than the screen.
 */
#include "src/windowkit/quillon_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/window_server.h"
#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "src/windowkit/floating_panel_key.h"
#include "src/windowkit/quillon_placeholder.h"
#include "src/windowkit/visual_effect_background.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::WindowButtonKind;
namespace ui = platform::ui;

// A content view that records the floating panel its environment names.
class PanelProbe final : public ui::ViewRepresentable {
public:
    // The slot is a shared_ptr, so every copy of the probe writes into the one weak pointer the
    // fixture reads.
    explicit PanelProbe(std::shared_ptr<std::weak_ptr<platform::Panel>> seen) : seen_(std::move(seen)) {}
    ui::PlatformViewRef makeView(const ui::RepresentableContext&) const override {
        return std::make_shared<ui::PlatformView>();
    }
    // Runs whenever the hosting view updates this representable, and overwrites the slot each
    // time. The slot therefore stays empty until the content has been rendered once.
    void updateView(ui::PlatformView&, const ui::RepresentableContext& context) const override {
        *seen_ = floatingPanel(context.environment);
    }

private:
    std::shared_ptr<std::weak_ptr<platform::Panel>> seen_;
};

using ProbePanel = QuillonPanel<PanelProbe>;

class QuillonPanelTest : public TwoScreenDesktop {
protected:
    // Pid 501 is the other program that desktop.activateApp(501) brings forward in the
    // deactivation test. The program under test appears as pid 1000.
    QuillonPanelTest() { desktop.launchApp({.pid = 501, .name = "Finder"}); }

    // Builds a panel without showing it. Each call makes a fresh probe that shares the fixture's
    // slot.
    std::shared_ptr<ProbePanel> make() { return ProbePanel::make(std::make_shared<PanelProbe>(seen)); }
    // How every panel is opened.
    std::shared_ptr<ProbePanel> open() {
        auto panel = make();
        // The program is activated before the panel is ordered front and made key. The key and
        // main expectations in the tests below depend on this sequence.
        platform::current().application->activate(true);
        panel->orderFront();
        panel->makeKeyWindow();
        return panel;
    }
    // Scans the on-screen list for an entry whose kCGWindowNumber equals the window's number
    // widened to int64. Entries that are not dictionaries are skipped. value() requires the window
    // server to return a list.
    bool listed(const platform::Window& w) {
        const platform::List list = platform::current().windowServer->onScreenWindowList().value();
        for (const auto& v : list)
            if (const auto* d = v.dictionary();
                d && d->at("kCGWindowNumber").toInteger() == static_cast<std::int64_t>(w.windowNumber()))
                return true;
        return false;
    }

    // Empty until a probe's updateView has run.
    std::shared_ptr<std::weak_ptr<platform::Panel>> seen = std::make_shared<std::weak_ptr<platform::Panel>>();
};

// Table-driven: each row reads one property as a string, so a mismatch prints both raw values, and
// the streamed name says which row failed.
TEST_F(QuillonPanelTest, EveryPropertyOfTheInitialiser) {
    const auto p = make();
    using P = const ProbePanel&;
    struct Case {
        const char* property;
        std::function<std::string(P)> read;
        std::string expected;
    };
    // Maps booleans to "1" or "0" so they fit the same string table as the numeric rows.
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const Case cases[] = {
        {"level", [](P p) { return std::to_string(p.level()); }, "3"},
        {"floating panel", [&](P p) { return flag(p.isFloatingPanel()); }, "1"},
        {"style mask", [](P p) { return std::to_string(p.styleMask()); }, "19"},
        {"backing", [](P p) { return std::to_string(static_cast<int>(p.backingType())); }, "2"},
        {"deferred", [&](P p) { return flag(p.isDeferred()); }, "1"},
        {"collection behaviour", [](P p) { return std::to_string(p.collectionBehavior()); }, "256"},
        {"title", [](P p) { return p.title(); }, "Vantorel"},
        {"title visibility", [](P p) { return std::to_string(static_cast<int>(p.titleVisibility())); }, "0"},
        {"transparent title bar", [&](P p) { return flag(p.titlebarAppearsTransparent()); }, "0"},
        {"movable by background", [&](P p) { return flag(p.isMovableByWindowBackground()); }, "0"},
        {"hides on deactivate", [&](P p) { return flag(p.hidesOnDeactivate()); }, "1"},
        {"close hidden", [&](P p) { return flag(p.standardWindowButton(WindowButtonKind::Close)->isHidden); },
         "0"},
        {"miniaturise hidden",
         [&](P p) { return flag(p.standardWindowButton(WindowButtonKind::Miniaturize)->isHidden); }, "1"},
        {"zoom hidden", [&](P p) { return flag(p.standardWindowButton(WindowButtonKind::Zoom)->isHidden); },
         "1"},
        {"animation", [](P p) { return std::to_string(static_cast<int>(p.animationBehavior())); }, "4"},
        {"opaque", [&](P p) { return flag(p.isOpaque()); }, "0"},
        {"background alpha", [](P p) { return platform::formatNumber(p.backgroundColor().alpha); }, "0.85"},
        {"background rgb",
         [](P p) {
             // The colour components are checked apart from alpha.
             const auto& c = p.backgroundColor();
             return platform::formatNumber(c.red) + "," + platform::formatNumber(c.green) + "," +
                    platform::formatNumber(c.blue);
         },
         "0.925,0.925,0.925"},
        {"can become key", [&](P p) { return flag(p.canBecomeKey()); }, "1"},
        {"can become main", [&](P p) { return flag(p.canBecomeMain()); }, "1"},
        // 200 x 200 content plus the title bar, centred on screen 1's visible frame
        // (0,70,1440,806) somewhat above the middle.
        {"frame",
         [](P p) {
             // Worked numbers: the width is 200 and the height is 228, which is 200 of content
             // plus the title bar. The x origin is (1440 - 200) / 2 = 620. An exact vertical
             // centre would be 70 + (806 - 228) / 2 = 359, so 455 sits 96 higher.
             const auto& f = p.frame();
             return platform::formatNumber(f.minX()) + "," + platform::formatNumber(f.minY()) + "," +
                    platform::formatNumber(f.width()) + "," + platform::formatNumber(f.height());
         },
         "620,455,200,228"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(*p), c.expected) << c.property;
}

// Innermost first: padding 10, rounded clip 10 x 10 circular, ignoring the safe area, the
// floating-panel environment, and the HUD visual-effect background behind it all, centred.
TEST_F(QuillonPanelTest, TheContentIsWrappedInItsModifiersInOrder) {
    const auto p = make();
    // Each layer is cast and ASSERTed before it is dereferenced, so a wrong layer stops the test
    // instead of crashing it.
    const auto* hosting = dynamic_cast<const ui::HostingView*>(p->contentView().get());
    ASSERT_NE(hosting, nullptr);
    const auto* bg = dynamic_cast<const ui::Background*>(hosting->rootView().get());
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->alignment, ui::Alignment::Center);
    const auto* effect = dynamic_cast<const VisualEffectBackground*>(bg->background.get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->material, VisualEffectBackground::Material::HUDWindow);
    // Also pins the enumerator's underlying value, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(effect->material), 13);
    EXPECT_EQ(effect->blendingMode, VisualEffectBackground::BlendingMode::BehindWindow);
    EXPECT_TRUE(effect->isEmphasized);
    // bg->content() is the wrapped content, while bg->background is the effect placed behind it.
    const auto* env = dynamic_cast<const ui::EnvironmentWriter*>(bg->content().get());
    ASSERT_NE(env, nullptr);
    const auto* safe = dynamic_cast<const ui::IgnoresSafeArea*>(env->content().get());
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->regions, ui::SafeAreaRegions::All);
    EXPECT_EQ(safe->edges, ui::Edges::All);
    const auto* clip = dynamic_cast<const ui::ClipShape*>(safe->content().get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->shape, (ui::RoundedRectangle{{10, 10}, ui::RoundedCornerStyle::Circular}));
    const auto* padding = dynamic_cast<const ui::Padding*>(clip->content().get());
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->length, 10);
    EXPECT_EQ(padding->edges, ui::Edges::All);
    EXPECT_NE(dynamic_cast<const PanelProbe*>(padding->content().get()), nullptr);

    // The hosted view sees the panel; the made visual-effect view fills its container.
    EXPECT_EQ(seen->lock(), p);
    // Looks up the platform view the hosting view made for this representable. The autoresizing
    // mask is compared as a raw number.
    const auto made = std::dynamic_pointer_cast<ui::VisualEffectView>(hosting->platformViewFor(*effect));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->autoresizingMask, 18u);
    EXPECT_EQ(made->material, ui::VisualEffectView::Material::HUDWindow);
    EXPECT_EQ(made->blendingMode, ui::VisualEffectView::BlendingMode::BehindWindow);
    EXPECT_TRUE(made->isEmphasized);
}

TEST_F(QuillonPanelTest, OpeningMakesItTheActiveProgramsKeyAndMainWindowInFront) {
    const auto p = open();
    // The frontmost program is the one under test (pid 1000), not Finder (pid 501), which the
    // fixture launched.
    EXPECT_EQ(platform::current().workspace->frontmostApplication()->processIdentifier(), 1000);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->isKeyWindow());
    EXPECT_TRUE(p->isMainWindow());
    EXPECT_TRUE(listed(*p));
    // Runs any queued activation notifications. The panel must survive its own opening.
    runFor(1);
    EXPECT_TRUE(p->isMainWindow()) << "the activation that opened it does not close it";
    EXPECT_FALSE(p->isClosed());
}

TEST_F(QuillonPanelTest, ItClosesAsSoonAsAnotherWindowBecomesMain) {
    const auto p = open();
    const auto placeholder = QuillonPlaceholder::make();
    // Making the placeholder key and front also makes it main. The panel closes synchronously,
    // with no loop run in between.
    placeholder->makeKeyAndOrderFront();
    EXPECT_TRUE(p->isClosed());
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(listed(*p));
    EXPECT_TRUE(placeholder->isMainWindow());
}

TEST_F(QuillonPanelTest, ItClosesWhenTheProgramStopsBeingActive) {
    // Only a weak reference is kept, so expiry proves that nothing besides the window system held
    // the panel.
    std::weak_ptr<ProbePanel> weak = open();
    ASSERT_FALSE(weak.expired()) << "a shown panel is kept by the window system";
    // Bringing Finder forward makes our program resign active.
    desktop.activateApp(501);
    EXPECT_FALSE(weak.expired()) << "the resignation comes on the main loop";
    // 0.1 s of virtual time is enough for the loop to deliver the resignation.
    runFor(0.1);
    EXPECT_TRUE(weak.expired()) << "closed, and no holder keeps it";
}

TEST_F(QuillonPanelTest, ANoRgbBackgroundLeavesTheColourAndStillCentres) {
    // Simulates a system background colour that has no RGB form. The panel keeps a default Color,
    // and its origin stays at 620,455.
    sim.windows().setWindowBackgroundColor(std::nullopt);
    const auto p = make();
    EXPECT_EQ(p->backgroundColor(), platform::Color{});
    EXPECT_EQ(p->frame().origin, (platform::Point{620, 455}));
}

// A content taller than the screen: the panel stands in the visible frame (0,70,1440,806),
// at its top, and its content scrolls.
TEST_F(QuillonPanelTest, APanelTallerThanItsScreenStaysInTheVisibleFrameAndScrolls) {
    // The probe is framed at 300 x 2000.
    const auto tall =
        ui::frame(std::make_shared<PanelProbe>(seen), ui::Frame::Limits{.width = 300.0, .height = 2000.0});
    const auto p = QuillonPanel<ui::View>::make(tall);
    // The width is 300 + 2 * 10 of padding = 320, and the x origin is (1440 - 320) / 2 = 560. The
    // y origin and height equal the visible frame.
    EXPECT_EQ(p->frame(), (platform::Rect{560, 70, 320, 806}));
    const auto* hosting = dynamic_cast<const ui::HostingView*>(p->contentView().get());
    ASSERT_NE(hosting, nullptr);
    // The content height is 2000 + 20 of padding, minus the part that is visible below the title
    // bar. For example, with a 28-point title bar this is 2020 - 778 = 1242.
    EXPECT_EQ(hosting->maximumScrollOffset(), 2000 + 20 - (806 - platform::Window::kTitleBarHeight));
}

}  // namespace
}  // namespace vantorel::testing
