// The left button on the simulated desktop: a press goes to the deepest view under the
// pointer in the front-most program window that holds it; the release to the view that
// took the press.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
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

}  // namespace
}  // namespace vantorel::testing
