// The recorder with its sample queue on a thread of its own: frames cross from that thread
// to the main loop, and overlapping start requests still leave one stream and no waiting
// frame loop. Built alone under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/output.h"
#include "platform/runloop/task.h"
#include "platform/runloop/threading_mode.h"
#include "platform/sim/sim_capture.h"
#include "src/capture/screen_recorder.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

class CaptureRecorderThreadsTest : public TwoScreenDesktop {
protected:
    CaptureRecorderThreadsTest() {
        platform::setEchoToStdout(false);
        desktop.launchApp({.pid = 501, .name = "Editor"});
        recorder = std::make_shared<ScreenRecorder>();
        platform::spawn(recorder->reloadShareableContent());
        loop().runUntilCondition([this] { return recorder->availableDisplays.size() == 2; });
    }
    ~CaptureRecorderThreadsTest() override {
        // Every frame loop has ended before the desktop goes.
        platform::spawn(recorder->stopRecording());
        loop().runUntilCondition([this] { return !recorder->isRunning && allReturned(); });
        recorder.reset();
        platform::setEchoToStdout(true);
    }

    void request(bool lowRate, std::uint32_t id) {
        auto returned = std::make_shared<bool>(false);
        returned_.push_back(returned);
        platform::spawn(
            tracked(recorder->startRecording(lowRate, recorder->availableDisplays[id - 1]), returned));
    }
    bool allReturned() const {
        for (const auto& r : returned_)
            if (!*r) return false;
        return true;
    }
    std::size_t returnedTotal() const { return returned_.size(); }
    std::size_t returnedCount() const {
        std::size_t n = 0;
        for (const auto& r : returned_) n += *r ? 1 : 0;
        return n;
    }
    void changeScreen(std::uint32_t id) {
        ASSERT_TRUE(desktop.openWindow({.id = id, .pid = 501, .bounds = {double(id), 20, 30, 30}}));
    }

    platform::ScopedThreadingMode threads{platform::ThreadingMode::RealThreads};
    std::shared_ptr<ScreenRecorder> recorder;

private:
    static platform::Task<> tracked(platform::Task<> task, std::shared_ptr<bool> returned) {
        co_await std::move(task);
        *returned = true;
    }
    std::vector<std::shared_ptr<bool>> returned_;
};

TEST_F(CaptureRecorderThreadsTest, FramesFromTheSampleThreadReachTheFrameLoop) {
    ASSERT_EQ(recorder->captureEngine->videoSampleBufferQueue->mode(), platform::ThreadingMode::RealThreads);
    request(false, 1);
    double last = 0;
    for (std::uint32_t id = 1; id <= 5; ++id) {
        changeScreen(id);
        runFor(0.04);
        loop().runUntilCondition(
            [&] { return recorder->lastFrame && recorder->lastFrame->captureTime > last; });
        last = recorder->lastFrame->captureTime;
        EXPECT_EQ(recorder->lastFrame->displayID, std::optional<std::uint32_t>(1));
    }
    EXPECT_EQ(sim.capture().runningStreamCount(), 1u);
}

TEST_F(CaptureRecorderThreadsTest, OverlappingRequestsLeaveOneStreamAndNoWaitingLoop) {
    for (int round = 0; round < 12; ++round) {
        request(round % 2 == 0, round % 3 == 0 ? 1 : 2);
        if (round % 4 == 1) request(round % 2 != 0, 1);
        changeScreen(100 + round);
        runFor(0.05);
    }
    // Once the requests have had their turns, one stream runs and only its loop is left.
    loop().runUntilCondition([this] {
        return returnedCount() + 1 == returnedTotal() && sim.capture().runningStreamCount() == 1 &&
               recorder->isRunning;
    });
    EXPECT_EQ(sim.capture().runningStreamCount(), 1u);
    EXPECT_TRUE(recorder->isRunning);
}

}  // namespace
}  // namespace vantorel::testing
