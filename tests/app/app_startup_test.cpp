// The program started from its entry: which objects exist when, the forced re-render of
// the root view and the window hand-over to the status-bar controller.

#include <gtest/gtest.h>

#include "platform/desktop/application.h"
#include "platform/platform.h"
#include "src/engine/display.h"
#include "tests/app/app_fixture.h"

namespace vantorel::testing {
namespace {

using platform::Point;

class AppStartupTest : public AppFixture {};

// A saved "Sensivity" of 5 is put in the defaults before launch, so the first display record must
// already carry smoothingWeight(5). The checks before runIdle see what the entry built by itself;
// those after it see the queued attachments done.
TEST_F(AppStartupTest, TheEntryBuildsTheProgramAndQueuesItsAttachments) {
    sim.userDefaults().set("Sensivity", platform::Value(5.0));
    launch();
    ASSERT_TRUE(manager());
    ASSERT_TRUE(store());
    ASSERT_TRUE(store()->screenRecorder);
    EXPECT_EQ(manager()->displays.size(), 2u);
    EXPECT_DOUBLE_EQ(manager()->displays.front()->scarfWeight, Display::smoothingWeight(5))
        << "saved settings are in force before the first display record";
    EXPECT_TRUE(manager()->contentView);
    EXPECT_TRUE(store()->view);
    // Still queued when the entry returns: the preview fetch, the recorder's attachment and
    // the window hand-over.
    EXPECT_FALSE(manager()->capturePreview);
    EXPECT_FALSE(store()->screenRecorder->contentView);
    EXPECT_FALSE(store()->window());
    EXPECT_TRUE(statusItems().empty());
    // The activation policy stays Regular until the queued hand-over runs, after which it is
    // Accessory.
    EXPECT_EQ(platform::current().application->activationPolicy(), platform::ActivationPolicy::Regular);

    runIdle();
    EXPECT_TRUE(manager()->capturePreview);
    EXPECT_TRUE(store()->screenRecorder->contentView);
    EXPECT_EQ(store()->window(), opened.window);
    EXPECT_EQ(manager()->window, opened.window);
    EXPECT_EQ(statusItems().size(), 1u);
    EXPECT_EQ(platform::current().application->activationPolicy(), platform::ActivationPolicy::Accessory);
    EXPECT_FALSE(Static::ScreenRecordingUnauthorized);
    EXPECT_TRUE(linesStartingWith("display id").empty()) << "no poll yet";

    // Advancing the clock by a forty-fifth of a second is enough for the first poll to print its
    // "display id" line.
    runFor(1.0 / 45);
    EXPECT_EQ(linesStartingWith("display id"), (std::vector<std::string>{"display id 1 (720.0, 450.0)"}))
        << "the first poll finds the root-view copy and the recorder in place";
}

// With screen recording refused before launch, running the queued start-up work is enough to set
// the flag.
TEST_F(AppStartupTest, AMissingPermissionIsNoticedByTheStartUpProbes) {
    desktop.setScreenRecordingPermitted(false);
    launch();
    runIdle();
    EXPECT_TRUE(Static::ScreenRecordingUnauthorized);
}

TEST_F(AppStartupTest, TheHandedWindowBecomesTheOverlayWindow) {
    launch();
    runIdle();
    const platform::Window& w = *opened.window;
    EXPECT_TRUE(w.isOpaque());
    EXPECT_EQ(w.backgroundColor(), platform::Color::black());
    EXPECT_TRUE(w.titlebarAppearsTransparent());
    EXPECT_EQ(w.titleVisibility(), platform::TitleVisibility::Hidden);
    EXPECT_EQ(w.styleMask(), 65u);
    EXPECT_FALSE(w.hasShadow());
    EXPECT_FALSE(w.showsResizeIndicator());
    EXPECT_EQ(w.frame().origin, (Point{0, 0})) << "no display chosen yet";
    EXPECT_EQ(w.frame().size.width, platform::ui::kDefaultContentSize.width) << "the size is not touched";

    // x = 2000 lies on the second screen, whose origin the last check expects at (1440, 0). A
    // tenth of a second lets the poll pick that display before configureWindow moves the window
    // there.
    desktop.placePointer(Point{2000, 500});
    runFor(0.1);
    store()->configureWindow();
    EXPECT_EQ(w.frame().origin, (Point{1440, 0})) << "the current display's origin";
}

// A weak pointer to the first item expires only once the bar lets it go, which shows that the
// second hand-over replaced the item rather than adding one.
TEST_F(AppStartupTest, EveryHandOverMakesANewItemThatReplacesTheOld) {
    launch();
    runIdle();
    const std::weak_ptr<platform::StatusItem> first = statusItems().front();
    store()->setWindow(opened.window);
    ASSERT_EQ(statusItems().size(), 1u);
    EXPECT_TRUE(first.expired()) << "the old item left the bar";
    const auto* button = statusItems().front()->button();
    EXPECT_EQ(statusItems().front()->length(), platform::StatusItem::kSquareLength);
    EXPECT_TRUE(button->image);
    EXPECT_EQ(button->imageName, "bar_icon");
    EXPECT_EQ(button->imageScaling, platform::ImageScaling::ProportionallyDown);
    EXPECT_EQ(button->actionName, "orderABurritoWithSender:");
    EXPECT_EQ(button->sendActionOn, platform::EventMask::LeftMouseDown);

    store()->setWindow(nullptr);
    EXPECT_EQ(manager()->window, nullptr) << "an absent window is handed on as absent";
    EXPECT_EQ(statusItems().size(), 1u) << "the item is still made";
}

// setRefresh on the manager's copy is seen through root because the copies share one cell. A
// forced render prints "frameSize changed" twice and clears the flag, so a later setRefresh
// renders again and the count goes from 2 to 4.
TEST_F(AppStartupTest, AForcedRenderPrintsTheChangeTwiceAndResetsItself) {
    launch();
    runIdle();
    ContentView& managersCopy = *manager()->contentView;
    managersCopy.setRefresh(true);
    managersCopy.setRefresh(true);  // already true: nothing more
    EXPECT_TRUE(root->refresh()) << "copies share the cell";
    runIdle();
    EXPECT_EQ(linesStartingWith("frameSize changed").size(), 2u);
    EXPECT_FALSE(managersCopy.refresh());
    managersCopy.setRefresh(true);
    runIdle();
    EXPECT_EQ(linesStartingWith("frameSize changed").size(), 4u) << "after the reset a new one renders again";
}

// The preview made during the queued start-up work is hosted in the window the entry opened.
TEST_F(AppStartupTest, TheRootViewShowsTheRecordersPreviewInItsWindow) {
    launch();
    runIdle();
    const auto preview = manager()->capturePreview;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->captureView->window(), opened.window);
}

}  // namespace
}  // namespace vantorel::testing
