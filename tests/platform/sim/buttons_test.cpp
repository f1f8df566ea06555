// The left button and the wheel on the simulated desktop: a press goes to the deepest view
// under the pointer in the front-most program window that holds it; the pointer's moves
// while the button is held and the release to the view that took the press, in its own
// points; the wheel to the view under the pointer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/ui/button.h"
#include "platform/ui/hosting_view.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/system_image.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::Rect;

// Writes what reached it into a shared log.
class LoggingView final : public platform::ui::PlatformView {
public:
    LoggingView(std::string name, std::vector<std::string>& log, Rect f) : name_(std::move(name)), log_(log) {
        frame = f;
    }
    void mouseDown() override { log_.push_back(name_ + " down"); }
    void mouseUp() override { log_.push_back(name_ + " up"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Writes the locations of what reached it, in its own points.
class TrackingView final : public platform::ui::PlatformView {
public:
    TrackingView(std::vector<std::string>& log, Rect f) : log_(log) { frame = f; }
    void mouseDownAt(platform::Point p) override { log_.push_back("down " + at(p)); }
    void mouseDraggedAt(platform::Point p) override { log_.push_back("drag " + at(p)); }
    void mouseUpAt(platform::Point p) override { log_.push_back("up " + at(p)); }
    void scrollWheel(double deltaY) override { log_.push_back("wheel " + platform::formatNumber(deltaY)); }

private:
    static std::string at(platform::Point p) {
        return platform::formatNumber(p.x) + "," + platform::formatNumber(p.y);
    }
    std::vector<std::string>& log_;
};

class ButtonsTest : public TwoScreenDesktop {
protected:
    // A borderless window with the content view "content" and its subview "inner" at
    // (10, 10, 50, 50) of it.
    platform::WindowRef window(Rect content, const std::string& prefix) {
        auto w = platform::current().windows->makeWindow(content, 0);
        auto view = std::make_shared<LoggingView>(prefix + "content", log, Rect{});
        view->addSubview(std::make_shared<LoggingView>(prefix + "inner", log, Rect{10, 10, 50, 50}));
        w->setContentView(view);
        w->orderFront();
        return w;
    }

    void clickAt(platform::Point p) {
        desktop.placePointer(p);
        desktop.pressButton();
        desktop.releaseButton();
    }

    std::vector<std::string> log;
};

TEST_F(ButtonsTest, ThePressGoesToTheDeepestViewUnderThePointer) {
    auto w = window(Rect{100, 100, 300, 200}, "");
    struct Case {
        platform::Point at;
        std::vector<std::string> got;
    };
    const Case cases[] = {
        {{120, 120}, {"inner down", "inner up"}},
        {{300, 250}, {"content down", "content up"}},
        {{50, 50}, {}},  // beside the window
    };
    for (const auto& c : cases) {
        log.clear();
        clickAt(c.at);
        EXPECT_EQ(log, c.got) << c.at.x << "," << c.at.y;
    }
}

TEST_F(ButtonsTest, TheFrontWindowTakesThePressAndTheReleaseFollowsIt) {
    auto back = window(Rect{100, 100, 300, 200}, "back ");
    auto front = window(Rect{200, 100, 300, 200}, "front ");
    desktop.placePointer({400, 250});
    desktop.pressButton();
    // The release goes to the pressed view wherever the pointer is then.
    desktop.placePointer({120, 120});
    desktop.releaseButton();
    EXPECT_EQ(log, (std::vector<std::string>{"front content down", "front content up"}));
    log.clear();
    front->orderOut();
    clickAt({250, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"back content down", "back content up"}));
}

TEST_F(ButtonsTest, MovesWhileTheButtonIsHeldAndTheReleaseReachThePressedViewInItsOwnPoints) {
    auto w = platform::current().windows->makeWindow(Rect{100, 100, 300, 200}, 0);
    auto content = std::make_shared<platform::ui::PlatformView>();
    content->addSubview(std::make_shared<TrackingView>(log, Rect{10, 20, 50, 50}));
    w->setContentView(content);
    w->orderFront();
    desktop.placePointer({100, 100});
    EXPECT_TRUE(log.empty()) << "moves without a press go nowhere";
    desktop.placePointer({115, 130});
    desktop.pressButton();
    desktop.movePointerBy({5, 1});
    // Out of the view and of the window: still the pressed view's.
    desktop.placePointer({50, 40});
    desktop.releaseButton();
    desktop.movePointerBy({1, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"down 5,10", "drag 10,11", "drag -60,-80", "up -60,-80"}));
}

TEST_F(ButtonsTest, TheWheelGoesToTheViewUnderThePointer) {
    auto w = platform::current().windows->makeWindow(Rect{100, 100, 300, 200}, 0);
    auto content = std::make_shared<TrackingView>(log, Rect{});
    content->addSubview(std::make_shared<TrackingView>(log, Rect{10, 20, 50, 50}));
    w->setContentView(content);
    w->orderFront();
    desktop.placePointer({120, 130});
    desktop.turnWheel(12);
    desktop.placePointer({300, 250});
    desktop.turnWheel(-3);
    desktop.placePointer({50, 50});
    desktop.turnWheel(7);
    EXPECT_EQ(log, (std::vector<std::string>{"wheel 12", "wheel -3"}));
}

TEST_F(ButtonsTest, TheWheelOverAControlScrollsThePanelItStandsIn) {
    namespace ui = platform::ui;
    int presses = 0;
    const auto button = std::make_shared<ui::Button>(ui::text("Go"), [&] { ++presses; });
    const auto host = std::make_shared<ui::HostingView>(
        ui::vstack(ui::HorizontalAlignment::Center,
                   {ui::frame(ui::spacer(), ui::Frame::Limits{.width = 200.0, .height = 100.0}), button,
                    ui::frame(ui::spacer(), ui::Frame::Limits{.width = 200.0, .height = 1200.0})}));
    auto panel = platform::current().windows->makePanel(Rect{100, 100, 300, 300}, 0);
    panel->setContentView(host);
    panel->orderFront();
    ASSERT_GT(host->maximumScrollOffset(), 0);
    const Rect inner = panel->contentRect();
    const Rect at = host->platformViewFor(*button)->frame;
    const platform::Point onButton{inner.minX() + at.midX(), inner.minY() + at.midY()};
    desktop.placePointer(onButton);
    desktop.turnWheel(30);
    EXPECT_EQ(host->scrollOffset(), 30);
    // The button went up with the content: a click where it stood misses it, a click where
    // it stands now presses it.
    const Rect moved = host->platformViewFor(*button)->frame;
    EXPECT_EQ(moved.minY(), at.minY() + 30);
    desktop.pressButton();
    desktop.releaseButton();
    EXPECT_EQ(presses, 0);
    desktop.placePointer({inner.minX() + moved.midX(), inner.minY() + moved.midY()});
    desktop.pressButton();
    desktop.releaseButton();
    EXPECT_EQ(presses, 1);
    desktop.placePointer({inner.minX() - 20, inner.midY()});
    desktop.turnWheel(30);
    EXPECT_EQ(host->scrollOffset(), 30) << "beside the panel";
}

}  // namespace
}  // namespace vantorel::testing
