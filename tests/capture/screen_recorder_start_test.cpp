/*
 * Tests when startRecording begins a new capture stream and when the running one serves the
 * request, driving the simulated desktop through the fixture's request, stop, runFor and runIdle
 * helpers. Each request's shared flag stays false while its task sits in a frame loop and turns
 * true once that loop ends or the call returns at once. A parameterised table crosses running or
 * stopped, fresh or stale last frame, rate and display; the plain tests cover the first start, a
 * missing display, rate switches and stop with and without a stream.
 */
#include <gtest/gtest.h>

#include "tests/capture/capture_fixture.h"

namespace vantorel::testing {
namespace {

using platform::TimeValue;

class ScreenRecorderStartTest : public CaptureFixture {};

TEST_F(ScreenRecorderStartTest, FirstStartStartsWithoutAStop) {
    const auto returned = request(true, 1);
    runIdle();
    // Still false because the task has entered the new stream's frame loop and stays there until
    // that stream ends.
    EXPECT_FALSE(*returned);  // inside its frame loop
    EXPECT_TRUE(recorder->isRunning);
    EXPECT_EQ(recorder->recordingOnDisplay, 1u);
    EXPECT_EQ(linesStartingWith("recording started!"),
              (std::vector<std::string>{"recording started! display 1"}));
    ASSERT_EQ(streams().size(), 1u);
    EXPECT_TRUE(streams()[0]->running());
    EXPECT_EQ(streams()[0]->configuration.minimumFrameInterval, (TimeValue{1, 5}));
}

TEST_F(ScreenRecorderStartTest, WithoutADisplayNothingStarts) {
    desktop.setScreenRecordingPermitted(false);
    // Replaces the fixture's recorder, so the request below passes no display and the call must
    // return without making any stream.
    auto fresh = std::make_shared<ScreenRecorder>();  // never had a display selected
    recorder = fresh;
    const auto returned = request(true, std::nullopt);
    runIdle();
    EXPECT_TRUE(*returned);
    EXPECT_FALSE(recorder->isRunning);
    EXPECT_TRUE(streams().empty());
}

// One row of the start decisions. The recorder first captures display 1 at 5 frames per
// second; `running` false stops that capture again; `stale` lets the screen stay unchanged
// for 1.5 s so that the last frame is older than 1.0 s.
struct DecisionCase {
    const char* what;
    bool running;
    bool stale;
    bool sameRate;
    bool sameDisplay;
    bool startsStream;  // false: returns at once
};

class StartDecisionTest : public CaptureFixture, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(StartDecisionTest, DecidesWhetherTheRunningStreamServesTheRequest) {
    const auto& c = GetParam();
    const auto first = request(true, 1);
    // 1.5 s of an unchanged screen makes the last frame older than the 1.0 s limit for the stale
    // rows; 0.3 s keeps it fresh.
    runFor(c.stale ? 1.5 : 0.3);
    ASSERT_TRUE(recorder->lastFrame) << c.what;
    if (!c.running) {
        stop();
        runIdle();
        ASSERT_TRUE(*first);
    }
    // Counted after the optional stop, so the check below sees exactly one new stream when the row
    // expects a start.
    const auto streamsBefore = streams().size();

    // The first request used the low rate on display 1, so sameRate true asks 5 frames per second
    // again and false asks 25; other display means display 2.
    const auto second = request(c.sameRate, c.sameDisplay ? 1u : 2u);
    runIdle();

    const std::uint32_t wanted = c.sameDisplay ? 1 : 2;
    EXPECT_EQ(streams().size(), streamsBefore + (c.startsStream ? 1 : 0)) << c.what;
    EXPECT_EQ(capture().runningStreamCount(), 1u) << c.what;
    EXPECT_TRUE(recorder->isRunning) << c.what;
    // When the running stream serves the request the display stays 1; the rows that keep the
    // stream all ask for display 1 anyway.
    EXPECT_EQ(recorder->recordingOnDisplay, c.startsStream ? wanted : 1u) << c.what;
    // The rate follows the latest request even when no new stream is made.
    EXPECT_EQ(recorder->priorityFrameRate, c.sameRate ? 5 : 25) << c.what;
    if (c.startsStream) {
        // The earlier stream stopped and its frame loop ended; the new one serves the request.
        EXPECT_TRUE(streams()[0]->stopped) << c.what;
        EXPECT_TRUE(*first) << c.what;
        EXPECT_FALSE(*second) << c.what;
        EXPECT_EQ(streams().back()->filter.display.displayID, wanted) << c.what;
        EXPECT_EQ(streams().back()->configuration.minimumFrameInterval, (TimeValue{1, c.sameRate ? 5 : 25}))
            << c.what;
    } else {
        EXPECT_TRUE(streams()[0]->running()) << c.what;
        EXPECT_TRUE(*second) << c.what;
        // The first request is still in its frame loop because its stream keeps serving, while the
        // second returned at once.
        EXPECT_FALSE(*first) << c.what;
    }
}

// Only the running, fresh, same-rate, same-display row keeps the stream; a stale frame forces a
// restart even with rate and display unchanged, and a stopped recorder always starts.
INSTANTIATE_TEST_SUITE_P(
    Table, StartDecisionTest,
    ::testing::Values(
        DecisionCase{"running, fresh, same rate, same display", true, false, true, true, false},
        DecisionCase{"running, fresh, other rate, same display", true, false, false, true, true},
        DecisionCase{"running, fresh, other rate, other display", true, false, false, false, true},
        DecisionCase{"running, fresh, same rate, other display", true, false, true, false, true},
        DecisionCase{"running, stale, same rate, same display", true, true, true, true, true},
        DecisionCase{"running, stale, other rate, other display", true, true, false, false, true},
        DecisionCase{"stopped, fresh, same rate", false, false, true, true, true},
        DecisionCase{"stopped, fresh, other rate", false, false, false, false, true},
        DecisionCase{"stopped, stale", false, true, true, true, true}));

// Each switch between 5 and 25 frames per second makes a new stream, and only the newest of the
// three is left running.
TEST_F(ScreenRecorderStartTest, UpAndDownBetweenTheRatesRestartsEachTime) {
    request(true, 1);
    runFor(0.3);
    request(false, 1);
    runFor(0.3);
    ASSERT_EQ(streams().size(), 2u);
    EXPECT_EQ(streams()[1]->configuration.minimumFrameInterval, (TimeValue{1, 25}));
    request(true, 1);
    runIdle();
    ASSERT_EQ(streams().size(), 3u);
    EXPECT_EQ(streams()[2]->configuration.minimumFrameInterval, (TimeValue{1, 5}));
    EXPECT_EQ(capture().runningStreamCount(), 1u);
}

TEST_F(ScreenRecorderStartTest, StopWhileNotRunningOnlyForgetsTheDisplay) {
    // Set by hand with no stream running, so stop has nothing to end and only clears it to 0.
    recorder->recordingOnDisplay = 7;
    const auto returned = stop();
    runIdle();
    EXPECT_TRUE(*returned);
    EXPECT_EQ(recorder->recordingOnDisplay, 0u);
    EXPECT_TRUE(streams().empty());
}

TEST_F(ScreenRecorderStartTest, StopEndsTheFrameLoopAndKeepsTheLastFrame) {
    const auto returned = request(true, 1);
    runFor(0.25);
    ASSERT_TRUE(recorder->lastFrame);
    const double firstTime = recorder->lastFrame->captureTime;
    changeScreen(9);
    runFor(0.2);  // a complete sample, handed to the queue
    stop();
    runIdle();
    EXPECT_TRUE(*returned);
    EXPECT_FALSE(recorder->isRunning);
    EXPECT_EQ(recorder->recordingOnDisplay, 0u);
    // The frame from after the screen change is still held once the stream has stopped.
    EXPECT_GT(recorder->lastFrame->captureTime, firstTime);
    EXPECT_TRUE(streams()[0]->stopped);
}

}  // namespace
}  // namespace vantorel::testing
