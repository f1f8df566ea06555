/*
 * Tests of SerialQueue and runInBackground under the virtual threading mode, where both hand their
 * blocks to the main run loop as ordinary items instead of running them on other threads. The
 * fixture's VirtualMainLoop supplies that loop; each test drains it with runUntilIdle and checks
 * run order, item counts and what a throwing block writes to standard error. A last test checks
 * that ScopedThreadingMode brings the previous mode back when its scope ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runloop/executor.h"
#include "platform/runloop/serial_queue.h"
#include "platform/runloop/threading_mode.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class SerialQueueVirtualTest : public ::testing::Test {
protected:
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    std::vector<std::string> log;
};

TEST_F(SerialQueueVirtualTest, BlocksRunInOrderAsMainLoopItems) {
    ASSERT_EQ(threadingMode(), ThreadingMode::Virtual);
    SerialQueue queue("capture");
    EXPECT_EQ(queue.label(), "capture");
    EXPECT_EQ(queue.mode(), ThreadingMode::Virtual);

    queue.async([&] {
        log.push_back("q1");
        queue.async([&] { log.push_back("q3"); });
    });
    loop.async([&] { log.push_back("main"); });
    queue.async([&] { log.push_back("q2"); });
    EXPECT_TRUE(log.empty());

    loop.runUntilIdle();
    // q1 runs first and queues q3, which lands behind main and q2, which were already queued. The
    // queue's blocks thus interleave with the loop's own in arrival order, four items in all.
    EXPECT_EQ(log, (std::vector<std::string>{"q1", "main", "q2", "q3"}));
    EXPECT_EQ(loop.itemsRun(), 4u);
}

TEST_F(SerialQueueVirtualTest, BlocksQueuedBeforeTheQueueGoesAwayStillRun) {
    {
        SerialQueue queue("picture");
        queue.async([&] { log.push_back("queued"); });
    }
    // The queue was destroyed before the loop ran, yet its block still runs.
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"queued"}));
}

TEST_F(SerialQueueVirtualTest, AThrowingBlockIsReportedAndTheNextOneRuns) {
    SerialQueue queue("frames");
    queue.async([] { throw std::runtime_error("bad sample"); });
    queue.async([&] { log.push_back("next"); });
    // An empty block is refused at once with invalid_argument, before anything runs.
    EXPECT_THROW(queue.async({}), std::invalid_argument);

    ::testing::internal::CaptureStderr();
    loop.runUntilIdle();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // The exception does not leave runUntilIdle; it is reported on standard error with the queue's
    // label and message, and the next block still runs.
    EXPECT_NE(err.find("SerialQueue \"frames\": a block ended with an uncaught exception: bad sample"),
              std::string::npos)
        << err;
    EXPECT_EQ(log, (std::vector<std::string>{"next"}));
}

TEST_F(SerialQueueVirtualTest, BackgroundJobsAreLoopItemsInVirtualMode) {
    runInBackground([&] { log.push_back("job"); });
    runInBackground([] { throw std::runtime_error("job failed"); });
    // An empty job is refused at once, as SerialQueue::async refuses an empty block.
    EXPECT_THROW(runInBackground({}), std::invalid_argument);
    EXPECT_TRUE(log.empty());

    ::testing::internal::CaptureStderr();
    loop.runUntilIdle();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(log, (std::vector<std::string>{"job"}));
    // As with the queue, a throwing job is reported on standard error and does not stop the loop.
    EXPECT_NE(err.find("platform::runInBackground: a job ended with an uncaught exception: job failed"),
              std::string::npos)
        << err;
}

TEST(ThreadingModeTest, ScopedModeComesBack) {
    // The tests expect Virtual as the default mode outside any ScopedThreadingMode.
    ASSERT_EQ(threadingMode(), ThreadingMode::Virtual);
    {
        ScopedThreadingMode real(ThreadingMode::RealThreads);
        EXPECT_EQ(threadingMode(), ThreadingMode::RealThreads);
    }
    EXPECT_EQ(threadingMode(), ThreadingMode::Virtual);
}

}  // namespace
}  // namespace platform
