/*
 * Checks the run loop's entry points from other threads on a virtual main loop: blocks queued with
 * async from producer threads, timers scheduled from another thread, a stop queued from outside,
 * and wake. Each test builds its own VirtualMainLoop and hands work in from std::thread workers.
 * It then drives the loop on the test thread with run, runFor or runUntilCondition, and checks the
 * results only after joining the workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Each of the 8 producers queues its indices 0 to 499 in order, 4000 blocks in all. The threads
// interleave freely, but the checks below require that each thread's own order comes through
// unchanged.
TEST(RunLoopThreadsTest, BlocksQueuedFromManyThreadsRunOnTheLoopThreadInEachThreadsOrder) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    constexpr int kThreads = 8;
    constexpr int kBlocks = 500;
    // Touched only by blocks on the loop thread: no lock, so TSan checks the hand-over.
    std::vector<std::vector<int>> seen(kThreads);
    int ran = 0;
    bool allOnLoopThread = true;

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                loop.async([&, t, i] {
                    allOnLoopThread = allOnLoopThread && loop.isLoopThread();
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // The condition is checked on the loop thread and ends the run once all 4000 blocks ran.
    // Producers are joined only afterwards, because they may still be queueing while the loop
    // runs.
    loop.runUntilCondition([&] { return ran == kThreads * kBlocks; });
    for (auto& p : producers) p.join();

    EXPECT_TRUE(allOnLoopThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kBlocks));
        for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(seen[t][i], i);
    }
    // Waiting did not move the virtual clock.
    EXPECT_EQ(loop.now(), main.clock().start());
}

TEST(RunLoopThreadsTest, TimersScheduledFromAnotherThreadRunInDueOrder) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    std::vector<int> order;
    // All three timers are scheduled out of due order from another thread, and that thread is
    // joined before the loop runs.
    std::thread scheduler([&] {
        loop.scheduleTimer(30ms, false, [&](Timer&) { order.push_back(3); });
        loop.scheduleTimer(10ms, false, [&](Timer&) { order.push_back(1); });
        loop.scheduleTimer(20ms, false, [&](Timer&) { order.push_back(2); });
    });
    scheduler.join();
    // runFor(30ms) reaches the latest due time, so all three timers fire, sorted by due time
    // rather than by the order they were scheduled in.
    loop.runFor(30ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoopThreadsTest, StopFromAnotherThreadEndsRun) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    std::atomic<bool> running{false};
    // Queued before the stopper thread starts, so this block is ahead of the stop block and has
    // run when run() returns.
    loop.async([&] { running = true; });
    std::thread stopper([&] {
        // Queued from outside: run() is waiting for work when nothing is scheduled.
        loop.async([&] { loop.stop(); });
    });
    // With nothing scheduled, run() waits for work and returns only after the stop block from the
    // other thread has run.
    loop.run();
    stopper.join();
    EXPECT_TRUE(running);
}

TEST(RunLoopThreadsTest, WakeMakesRunUntilConditionLookAgain) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        // The flag is set before wake, so the check that wake triggers already sees true.
        flag = true;
        loop.wake();
    });
    loop.runUntilCondition([&] { return flag.load(); });
    setter.join();
    EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace platform
