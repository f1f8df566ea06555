#include <gtest/gtest.h>

#include "tests/capture/capture_fixture.h"

namespace vantorel::testing {
namespace {

using platform::sim::SimCapture;

class ScreenRecorderFaultsTest : public CaptureFixture {};

// Each way a frame stream can end with an error: the message with the error's description,
// not running any more, the last frame and the display kept, and the next start request
// starts a stream without stopping one first.
struct ErrorEndCase {
    const char* what;
    bool addOutputFails;  // else the running stream stops with an error
    const char* description;
};

class ErrorEndTest : public CaptureFixture, public ::testing::WithParamInterface<ErrorEndCase> {};

TEST_P(ErrorEndTest, ReportsTheErrorAndLetsTheNextStartBeginAfresh) {
    const auto& c = GetParam();
    capture().faults().addOutputFails = c.addOutputFails;
    const auto returned = request(true, 1);
    runFor(0.3);
    if (!c.addOutputFails) {
        ASSERT_TRUE(recorder->lastFrame);
        ASSERT_EQ(capture().failRunningStreams(c.description), 1u);
        runIdle();
    }
    EXPECT_TRUE(*returned) << c.what;
    EXPECT_EQ(linesStartingWith("ScreenRecorder start error ese "),
              (std::vector<std::string>{std::string("ScreenRecorder start error ese ") + c.description}))
        << c.what;
    EXPECT_FALSE(recorder->isRunning) << c.what;
    EXPECT_EQ(recorder->recordingOnDisplay, 1u) << c.what;
    EXPECT_EQ(recorder->lastFrame.has_value(), !c.addOutputFails) << c.what;

    capture().faults().addOutputFails = false;
    const auto next = request(true, 1);
    runFor(0.3);
    ASSERT_EQ(streams().size(), 2u) << c.what;
    EXPECT_FALSE(streams()[0]->running()) << c.what;
    EXPECT_TRUE(streams()[1]->running()) << c.what;
    EXPECT_TRUE(recorder->isRunning) << c.what;
    EXPECT_FALSE(*next) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorEndTest,
    ::testing::Values(ErrorEndCase{"adding the output fails", true, SimCapture::kOutputRefused},
                      ErrorEndCase{"the stream stops with an error", false, "The display went to sleep."}));

TEST_F(ScreenRecorderFaultsTest, UnpluggedDisplayEndsTheCaptureWithAnError) {
    const auto returned = request(true, 2);
    runFor(0.3);
    ASSERT_TRUE(desktop.disconnectScreen(2));
    runFor(0.3);
    EXPECT_TRUE(*returned);
    EXPECT_FALSE(recorder->isRunning);
    EXPECT_EQ(linesStartingWith("ScreenRecorder start error ese "),
              (std::vector<std::string>{std::string("ScreenRecorder start error ese ") +
                                        SimCapture::kDisplayGone}));
}

// A restart whose stop fails: the old frame loop reports the error and ends, and must not
// mark the newer stream as stopped (which would let the next start replace it without
// stopping it and leave its frame loop waiting for ever).
TEST_F(ScreenRecorderFaultsTest, FailedStopDuringARestartLeavesTheNewStreamRunning) {
    const auto first = request(true, 1);
    runFor(0.3);
    capture().faults().stopFails = true;
    const auto second = request(false, 1);
    runIdle();
    EXPECT_TRUE(*first);
    EXPECT_FALSE(*second);
    EXPECT_EQ(linesStartingWith("ScreenRecorder start error ese "),
              (std::vector<std::string>{std::string("ScreenRecorder start error ese ") +
                                        SimCapture::kStopRefused}));
    EXPECT_TRUE(recorder->isRunning);
    EXPECT_EQ(capture().runningStreamCount(), 1u);

    // The running stream serves the same request; a stop that works ends its loop.
    const auto same = request(false, 1);
    runIdle();
    EXPECT_TRUE(*same);
    EXPECT_EQ(streams().size(), 2u);
    capture().faults().stopFails = false;
    stop();
    runIdle();
    EXPECT_TRUE(*second);
    EXPECT_EQ(capture().runningStreamCount(), 0u);
}

TEST_F(ScreenRecorderFaultsTest, RejectedSettingsAreLoggedAndChangeNothing) {
    request(true, 1);
    runFor(0.3);
    capture().faults().updateFails = true;
    recorder->setSelectedDisplay(displayFor(2));
    runIdle();
    EXPECT_EQ(linesStartingWith("log: "),
              (std::vector<std::string>{std::string("log: Failed to update the stream session: ") +
                                        SimCapture::kUpdateRefused}));
    EXPECT_EQ(streams()[0]->filter.display.displayID, 1u);
    EXPECT_TRUE(recorder->isRunning);
    EXPECT_TRUE(linesStartingWith("ScreenRecorder start error").empty());
}

}  // namespace
}  // namespace vantorel::testing
