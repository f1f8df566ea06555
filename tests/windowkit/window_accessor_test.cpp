/*
 * Tests WindowAccessor, a representable that hands the window of its hosting view to a Binding.
 * The hand-off is deferred to the main queue and happens once for each platform view it makes. The
 * fixture's binding reads the last handed window and appends on each write, so handed records
 * every hand-off in order. Render updates and later loop runs add nothing, a view that is in no
 * window hands over null, and replacing the root view hands over again.
 */
#include "src/windowkit/window_accessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/desktop/window_system.h"
#include "platform/platform.h"
#include "platform/ui/hosting_view.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

namespace ui = platform::ui;

class WindowAccessorTest : public TwoScreenDesktop {
protected:
    // Each call makes a new accessor, and all of them write into the same handed vector.
    std::shared_ptr<WindowAccessor> accessor() {
        return std::make_shared<WindowAccessor>(ui::Binding<platform::WindowRef>{
            [this] { return handed.empty() ? nullptr : handed.back(); },
            [this](platform::WindowRef w) { handed.push_back(std::move(w)); }});
    }
    std::vector<platform::WindowRef> handed;
};

TEST_F(WindowAccessorTest, HandsOverTheWindowOnceOnTheMainQueue) {
    auto window = platform::current().windows->makeWindow({0, 0, 100, 100}, platform::WindowStyle::Titled);
    auto hosting = std::make_shared<ui::HostingView>(accessor());
    // The view is installed before the loop runs, so the deferred block finds the window.
    window->setContentView(hosting);
    EXPECT_TRUE(handed.empty()) << "the hand-off waits for the main queue";
    loop().runUntilIdle();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], window);
    // render re-runs the update pass. A second loop run shows that no new hand-off was queued.
    hosting->render();  // updates do nothing
    loop().runUntilIdle();
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(WindowAccessorTest, AViewInNoWindowHandsOverAnAbsentWindow) {
    // No window is ever set, so the block hands over null.
    auto hosting = std::make_shared<ui::HostingView>(accessor());
    loop().runUntilIdle();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], nullptr);
}

// A new tree makes a new platform view, which hands over once more; the first view was
// dropped before its block ran, so it hands over an absent window.
TEST_F(WindowAccessorTest, EachPlatformViewMadeHandsOverOnce) {
    auto window = platform::current().windows->makeWindow({0, 0, 100, 100}, platform::WindowStyle::Titled);
    auto hosting = std::make_shared<ui::HostingView>(accessor());
    window->setContentView(hosting);
    // Replaces the tree before the queue has run. The blocks run in the order they were queued,
    // which gives null first and then the window.
    hosting->setRootView(accessor());
    loop().runUntilIdle();
    EXPECT_EQ(handed, (std::vector<platform::WindowRef>{nullptr, window}));
    // A third tree makes another platform view and therefore another hand-off.
    hosting->setRootView(accessor());
    loop().runUntilIdle();
    EXPECT_EQ(handed, (std::vector<platform::WindowRef>{nullptr, window, window}));
}

}  // namespace
}  // namespace vantorel::testing
