#include <gtest/gtest.h>

#include "tests/capture/capture_fixture.h"

namespace vantorel::testing {
namespace {

using platform::TimeValue;

class ScreenRecorderOverlapTest : public CaptureFixture {};

// Requests that arrive while another one waits for its stop take their turn after it: one
// stream runs at the end, the one of the last request, and every other frame loop ended.
TEST_F(ScreenRecorderOverlapTest, RequestsDuringARestartTakeTheirTurn) {
    const auto first = request(true, 1);
    runFor(0.3);
    const auto restart = request(false, 1);  // waits for the stop of the first stream
    const auto other = request(true, 2);     // arrives meanwhile
    const auto again = request(true, 2);     // served by the stream of `other`
    runIdle();

    EXPECT_TRUE(*first);
    EXPECT_TRUE(*restart);
    EXPECT_FALSE(*other);
    EXPECT_TRUE(*again);
    ASSERT_EQ(streams().size(), 3u);
    EXPECT_EQ(capture().runningStreamCount(), 1u);
    EXPECT_TRUE(streams()[2]->running());
    EXPECT_EQ(streams()[2]->filter.display.displayID, 2u);
    EXPECT_EQ(streams()[2]->configuration.minimumFrameInterval, (TimeValue{1, 5}));
    EXPECT_EQ(recorder->recordingOnDisplay, 2u);

    stop();
    runIdle();
    EXPECT_TRUE(*other);
    EXPECT_EQ(capture().runningStreamCount(), 0u);
}

TEST_F(ScreenRecorderOverlapTest, ManyRequestsInOneTurnLeaveOneStreamAndNoWaitingLoop) {
    std::vector<std::shared_ptr<bool>> returned;
    for (int i = 0; i < 6; ++i) returned.push_back(request(i % 2 == 0, i % 3 == 0 ? 1u : 2u));
    stop();
    returned.push_back(request(false, 1));
    runFor(0.5);
    EXPECT_EQ(capture().runningStreamCount(), 1u);
    for (std::size_t i = 0; i + 1 < returned.size(); ++i) EXPECT_TRUE(*returned[i]) << "request " << i;
    EXPECT_FALSE(*returned.back());
    stop();
    runIdle();
    EXPECT_TRUE(*returned.back());
}

TEST_F(ScreenRecorderOverlapTest, AStopThatArrivesDuringAStartWaitsForIt) {
    const auto first = request(true, 1);
    runFor(0.3);
    const auto restart = request(false, 2);
    const auto stopped = stop();
    runIdle();
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*restart);  // its stream was stopped by the stop that came after it
    EXPECT_TRUE(*stopped);
    EXPECT_FALSE(recorder->isRunning);
    EXPECT_EQ(capture().runningStreamCount(), 0u);
    EXPECT_EQ(streams().size(), 2u);
}

}  // namespace
}  // namespace vantorel::testing
