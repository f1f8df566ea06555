#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/runloop/serial_queue.h"
#include "platform/runloop/threading_mode.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

// Checks SerialQueue under ThreadingMode::RealThreads on three points. Blocks run one at a time,
// in order, on a single thread owned by the queue. Destroying the queue runs what is still queued
// and then joins its thread. A block may delete its own queue. Results that must reach the test
// thread are posted to a VirtualMainLoop with async, and shared data is read only after the
// queue's scope has ended.
TEST(SerialQueueThreadsTest, BlocksRunOneAtATimeInOrderOnTheQueuesOwnThread) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    constexpr int kBlocks = 2000;

    // Written by the queue's blocks only, read after the queue is gone (joined).
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> inFlight{0};
    bool overlapped = false;
    // Results go back to the main loop, as the capture queue's frames do.
    int delivered = 0;
    {
        SerialQueue queue("capture");
        EXPECT_EQ(queue.mode(), ThreadingMode::RealThreads);
        for (int i = 0; i < kBlocks; ++i) {
            queue.async([&, i] {
                // A count above zero on entry would mean two blocks overlap; the atomic keeps this
                // check itself free of races.
                if (inFlight.fetch_add(1) != 0) overlapped = true;
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                inFlight.fetch_sub(1);
                // Each block posts to the main loop only after its own writes, so a delivery count
                // of 2000 means every block has finished.
                loop.async([&] { ++delivered; });
            });
        }
        // Waits for all deliveries. Leaving the scope then destroys the queue, after which order
        // and threads are read without a lock.
        loop.runUntilCondition([&] { return delivered == kBlocks; });
    }

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(order[i], i);
    // All 2000 blocks ran on one thread, and that thread is not the test thread.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueueThreadsTest, DestructionRunsWhatIsQueuedAndJoins) {
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    std::vector<int> ran;  // read after the join
    {
        SerialQueue queue("picture");
        // Queued from several threads; each thread's blocks keep their order.
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t) {
            producers.emplace_back([&queue, &ran, t] {
                for (int i = 0; i < 100; ++i) queue.async([&ran, t, i] { ran.push_back(t * 1000 + i); });
            });
        }
        // Producers are joined inside the scope, so all 400 blocks are queued before the queue is
        // destroyed, and destruction has to run every one of them.
        for (auto& p : producers) p.join();
    }
    ASSERT_EQ(ran.size(), 400u);
    std::vector<int> last(4, -1);
    // Each value packs producer and index as t*1000+i. For example, 2042 is thread 2, block 42,
    // and it must exceed the last index seen for thread 2.
    for (int value : ran) {
        const int t = value / 1000;
        EXPECT_GT(value % 1000, last[t]);
        last[t] = value % 1000;
    }
}

TEST(SerialQueueThreadsTest, AQueueDestroyedByItsOwnBlockFinishesCleanly) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    ScopedThreadingMode real(ThreadingMode::RealThreads);
    bool done = false;
    auto* queue = new SerialQueue("self");
    queue->async([&loop, &done, queue] {
        // The queue is deleted from its own thread. The block then still posts done to the main
        // loop, so the test ends only if that deletion returns.
        delete queue;
        loop.async([&done] { done = true; });
    });
    loop.runUntilCondition([&] { return done; });
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace platform
