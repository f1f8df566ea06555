/*
 * Checks what the screen recorder takes from the shareable content and builds from it on the
 * two-screen desktop. It covers the display and app lists after a reload, the content filter that
 * leaves the program's own application out, and the stream configuration's size and rate. It also
 * covers how a newly selected display reaches a running stream and its frames. Capture requests go
 * through the fixture's task helpers and the virtual clock, and what the sim stream got is read
 * from its record.
 */
#include <gtest/gtest.h>

#include "platform/screencapture/stream_configuration.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "tests/capture/capture_fixture.h"

namespace vantorel::testing {
namespace {

using platform::TimeValue;
using platform::sim::SimDesktop;

class ScreenRecorderContentTest : public CaptureFixture {};

// The first reload selects the first listed display. Reconnecting screen 1 puts display 2 first in
// the list, yet the selection stays on 1.
TEST_F(ScreenRecorderContentTest, ReloadListsTheDisplaysAndAppsAndSelectsTheFirstOnce) {
    ASSERT_EQ(recorder->availableDisplays.size(), 2u);
    EXPECT_EQ(recorder->availableDisplays[0], (CaptureDisplay{1, 1440, 900, {0, 0, 1440, 900}}));
    EXPECT_EQ(recorder->availableDisplays[1].displayID, 2u);
    ASSERT_FALSE(recorder->availableApps.empty());
    EXPECT_EQ(recorder->availableApps[0].bundleIdentifier, SimDesktop::kProgramBundleId);
    EXPECT_EQ(recorder->availableApps[0].processID, SimDesktop::kProgramPid);
    ASSERT_TRUE(recorder->selectedDisplay());
    EXPECT_EQ(recorder->selectedDisplay()->displayID, 1u);

    // A later reload with another first display leaves the selection alone.
    desktop.disconnectScreen(1);
    desktop.connectScreen({.id = 1, .frame = {0, 0, 1440, 900}});
    reload();
    EXPECT_EQ(recorder->availableDisplays[0].displayID, 2u);
    EXPECT_EQ(recorder->selectedDisplay()->displayID, 1u);
}

// A failed reload prints one line and keeps the display list from before. The permission probe
// answers false or true as the desktop allows, and prints nothing.
TEST_F(ScreenRecorderContentTest, DeniedPermissionFailsTheReloadAndTheProbe) {
    const auto displays = recorder->availableDisplays;
    desktop.setScreenRecordingPermitted(false);
    reload();
    ASSERT_EQ(linesStartingWith("Failed to get the shareable content: "),
              (std::vector<std::string>{std::string("Failed to get the shareable content: ") +
                                        platform::sim::SimCapture::kPermissionDenied}));
    EXPECT_EQ(recorder->availableDisplays, displays);

    for (const bool granted : {false, true}) {
        desktop.setScreenRecordingPermitted(granted);
        auto answer = std::make_shared<std::optional<bool>>();
        platform::spawn([](std::shared_ptr<ScreenRecorder> r,
                           std::shared_ptr<std::optional<bool>> out) -> platform::Task<> {
            *out = co_await r->probeRecordingPermission();
        }(recorder, answer));
        runIdle();
        EXPECT_EQ(*answer, std::optional<bool>(granted));
    }
    EXPECT_EQ(linesStartingWith("Failed to get").size(), 1u);  // the probe prints nothing
    EXPECT_EQ(recorder->availableDisplays, displays);
}

// Every app with the program's bundle identifier is left out, whatever its process id, and other
// apps stay in. With no apps listed nothing is left out, and with no selected display there is no
// filter.
TEST_F(ScreenRecorderContentTest, FilterLeavesOutEveryEntryOfTheProgramsOwnApplication) {
    const platform::ShareableApplication own{SimDesktop::kProgramBundleId, "Vantorel", 1000};
    const platform::ShareableApplication copy{SimDesktop::kProgramBundleId, "Vantorel", 1001};
    recorder->availableApps = {{"com.example.editor", "Editor", 501}, own, copy};
    const auto filter = recorder->makeContentFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->display.displayID, 1u);
    EXPECT_EQ(filter->excludedApplications, (std::vector<platform::ShareableApplication>{own, copy}));
    EXPECT_TRUE(filter->exceptingWindows.empty());

    recorder->availableApps.clear();  // no successful reload yet: nothing is left out
    EXPECT_TRUE(recorder->makeContentFilter()->excludedApplications.empty());
    recorder->setSelectedDisplay(std::nullopt);
    EXPECT_FALSE(recorder->makeContentFilter());
}

// The program's own window covers points 100 to 300. Pixel 300,300 of a scale-2 frame is point
// 150,150, inside that window, yet the frame shows neutral grey there.
TEST_F(ScreenRecorderContentTest, OwnWindowsAreLeftOutOfTheFrames) {
    constexpr platform::Rgba8 kOwn{0x11, 0x22, 0x33, 255};
    ASSERT_TRUE(desktop.openWindow({.id = 77,
                                    .pid = SimDesktop::kProgramPid,
                                    .bounds = {100, 100, 200, 200},
                                    .color = platform::sim::Rgb{0x11, 0x22, 0x33}}));
    // The low-rate capture of display 1 has a frame within 0.3 s.
    request(true, 1);
    runFor(0.3);
    ASSERT_TRUE(recorder->lastFrame);
    const auto image = recorder->lastFrame->pixelBuffer->image();
    ASSERT_EQ(image->width(), 2880);
    EXPECT_EQ(image->pixel(300, 300), SimDesktop::kNeutralGrey);
    // The desktop itself shows the window.
    EXPECT_EQ(desktop.composeScreen(1)->pixel(300, 300), kOwn);
}

struct ConfigurationCase {
    const char* what;
    std::optional<CaptureDisplay> display;
    std::optional<double> currentScale;  // the display manager's current display; none: no manager
    bool lowRate;
    // The expected stream size in pixels.
    int width;
    int height;
};

class StreamConfigurationTest : public CaptureFixture,
                                public ::testing::WithParamInterface<ConfigurationCase> {};

// The size is the selected display's points times the current display's scale truncated to a whole
// number, so 1.5 counts as 1. With no manager the scale is 2. So 1512 x 982 at scale 2 gives 3024
// x 1964, and 1000 x 800 at 1.5 gives 1000 x 800.
TEST_P(StreamConfigurationTest, SizeRateQueueDepthAndCursor) {
    const auto& c = GetParam();
    std::shared_ptr<DisplaysManager> manager;
    if (c.currentScale) {
        manager = DisplaysManager::make();
        manager->curDisplay = manager->displays.front();
        manager->curDisplay->scale = *c.currentScale;
        ContentView view;
        view.Displays = manager;
        recorder->contentView = view;
    }
    recorder->setSelectedDisplay(c.display);
    // 5 or 25 frames a second give a minimum interval of 1/5 s (0.2) or 1/25 s (0.04).
    recorder->priorityFrameRate = c.lowRate ? 5 : 25;
    const auto configuration = recorder->makeStreamConfiguration();
    EXPECT_EQ(configuration.width, c.width) << c.what;
    EXPECT_EQ(configuration.height, c.height) << c.what;
    EXPECT_EQ(configuration.minimumFrameInterval, (TimeValue{1, c.lowRate ? 5 : 25})) << c.what;
    EXPECT_DOUBLE_EQ(configuration.minimumFrameInterval.seconds(), c.lowRate ? 0.2 : 0.04) << c.what;
    EXPECT_EQ(configuration.queueDepth, 4) << c.what;
    EXPECT_FALSE(configuration.showsCursor) << c.what;
}

// The first two cases differ only in where the scale comes from and in the rate. With no selected
// display, the platform's default size is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamConfigurationTest,
    ::testing::Values(
        ConfigurationCase{"scale 2 current display", CaptureDisplay{5, 1512, 982}, 2.0, true, 3024, 1964},
        ConfigurationCase{"no current display known", CaptureDisplay{5, 1512, 982}, std::nullopt, false, 3024,
                          1964},
        ConfigurationCase{"scale 1 current display", CaptureDisplay{5, 1512, 982}, 1.0, false, 1512, 982},
        ConfigurationCase{"a fractional scale is truncated", CaptureDisplay{5, 1000, 800}, 1.5, true, 1000,
                          800},
        ConfigurationCase{"no selected display: the platform's size", std::nullopt, 2.0, true,
                          platform::StreamConfiguration::kDefaultWidth,
                          platform::StreamConfiguration::kDefaultHeight}));

// Pushes happen only while the stream runs: the two assignments made then give two configuration
// updates and two filter updates.
TEST_F(ScreenRecorderContentTest, AssigningTheDisplayPushesSettingsOnlyWhileRunning) {
    recorder->setSelectedDisplay(displayFor(1));
    runIdle();
    request(true, 1);
    runFor(0.3);
    ASSERT_EQ(streams().size(), 1u);
    EXPECT_EQ(streams()[0]->configurationUpdates, 0);  // its own assignment came before it ran
    for (int i = 0; i < 2; ++i) recorder->setSelectedDisplay(displayFor(1));
    runIdle();
    EXPECT_EQ(streams()[0]->configurationUpdates, 2);
    EXPECT_EQ(streams()[0]->filterUpdates, 2);
    // The push reads the recorder when it runs: display 2, at the rate set since.
    recorder->setSelectedDisplay(displayFor(2));
    recorder->priorityFrameRate = 25;
    runIdle();
    EXPECT_EQ(streams()[0]->filter.display.displayID, 2u);
    EXPECT_EQ(streams()[0]->configuration.minimumFrameInterval, (TimeValue{1, 25}));
    EXPECT_EQ(streams()[0]->configuration.width, 3840);  // 1920 points at the fallback scale 2
}

// Each frame takes the display selected when it arrives. After the switch the frames are display
// 2's, 3840 pixels wide.
TEST_F(ScreenRecorderContentTest, FramesAreStampedWithTheDisplaySelectedWhenTheyArrive) {
    request(true, 1);
    runFor(0.3);
    ASSERT_TRUE(recorder->lastFrame);
    EXPECT_EQ(recorder->lastFrame->displayID, std::optional<std::uint32_t>(1));
    recorder->setSelectedDisplay(displayFor(2));  // the stream follows with its new filter
    runFor(0.2);
    EXPECT_EQ(recorder->lastFrame->displayID, std::optional<std::uint32_t>(2));
    EXPECT_EQ(recorder->lastFrame->pixelBuffer->width(), 3840);
}

// capturePreview gives the same view on each call. At 25 frames a second, three screen changes
// 0.04 s apart bring four frame cycles: the first frame and one per change.
TEST_F(ScreenRecorderContentTest, ThePreviewIsMadeOnceAndGetsEveryFrame) {
    const auto view = recorder->capturePreview().captureView;
    EXPECT_EQ(recorder->capturePreview().captureView, view);
    request(false, 1);
    runFor(0.05);
    for (std::uint32_t id = 30; id < 33; ++id) {
        changeScreen(id);
        runFor(0.04);
    }
    EXPECT_EQ(recorder->capturePreview().updateFrameCycle(), 4);
    EXPECT_EQ(recorder->capturePreview().captureView, view);
}

}  // namespace
}  // namespace vantorel::testing
