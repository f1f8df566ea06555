/*
 * Tests Channel across threads: producer threads yield values into one channel while a coroutine
 * on the VirtualMainLoop drains it with next(). The first test checks that the consumer always
 * resumes on the loop thread, that each producer's values arrive complete and in the order that
 * producer yielded them, and that yield fails after finish. The second ends the channel with an
 * exception from another thread and checks that the consumer gets all earlier values before the
 * error is thrown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runloop/channel.h"
#include "platform/runloop/task.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

TEST(ChannelThreadsTest, ManyProducersIntoOneConsumerOnTheLoop) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    constexpr int kProducers = 8;
    constexpr int kValues = 400;
    auto channel = Channel<std::pair<int, int>>::make();

    // Touched by the consumer on the loop thread only.
    std::vector<std::vector<int>> received(kProducers);
    bool ended = false;
    bool alwaysOnLoopThread = true;
    auto consumer = [&]() -> Task<void> {
        while (auto item = co_await channel->next()) {
            alwaysOnLoopThread = alwaysOnLoopThread && loop.isLoopThread();
            received[item->first].push_back(item->second);
        }
        ended = true;
    };
    spawn(consumer());

    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int v = 0; v < kValues; ++v) channel->yield({p, v});
            // The last producer to leave ends the stream.
            if (running.fetch_sub(1) == 1) channel->finish();
        });
    }
    // Returns once next() has given an empty value after finish; the producers are joined only
    // then, as they may still be leaving.
    loop.runUntilCondition([&] { return ended; });
    for (auto& t : producers) t.join();

    EXPECT_TRUE(alwaysOnLoopThread);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(received[p].size(), static_cast<std::size_t>(kValues)) << "producer " << p;
        // Producers interleave freely, but within one producer value v must sit at index v.
        for (int v = 0; v < kValues; ++v) EXPECT_EQ(received[p][v], v);
    }
    // Once finished, the channel refuses further values and yield returns false.
    EXPECT_FALSE(channel->yield({0, 0}));
}

TEST(ChannelThreadsTest, ErrorEndFromAnotherThreadReachesTheConsumerAfterItsValues) {
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    auto channel = Channel<int>::make();
    std::vector<int> values;
    std::string error;
    bool done = false;
    auto consumer = [&]() -> Task<void> {
        try {
            while (auto v = co_await channel->next()) values.push_back(*v);
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
    };
    spawn(consumer());
    std::thread producer([&] {
        for (int v = 0; v < 100; ++v) channel->yield(v);
        // The consumer's next() delivers the 100 values first and then throws this error, caught
        // in the consumer's catch.
        channel->finish(std::make_exception_ptr(std::runtime_error("stream stopped")));
    });
    loop.runUntilCondition([&] { return done; });
    producer.join();
    EXPECT_EQ(values.size(), 100u);
    EXPECT_EQ(error, "stream stopped");
}

}  // namespace
}  // namespace platform
