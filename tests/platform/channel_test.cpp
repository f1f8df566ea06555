/*
 * Tests Channel<int>, a buffer between producers that call yield and finish and one coroutine
 * consumer that awaits next. Consumers are Task coroutines started with spawn and run by a
 * VirtualMainLoop, driven by runUntilIdle or runFor, so a woken consumer runs later as its own
 * loop item, never inside yield. The cases cover buffered values before the end, the first finish
 * winning, refusal of a second waiting consumer, the non-waiting tryNext, move-only values, and
 * how long a suspended consumer keeps the channel alive.
 */
#include "platform/runloop/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runloop/task.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class ChannelTest : public ::testing::Test {
protected:
    // Consumes the channel to its end, noting each value, the end, or the error.
    Task<void> consume(std::shared_ptr<Channel<int>> channel) {
        for (;;) {
            try {
                // next gives a value, nullopt at the end, or throws the error the channel was
                // finished with; a caught error is noted and the loop goes on, so the end after it
                // is noted too.
                std::optional<int> value = co_await channel->next();
                if (!value) {
                    seen.push_back("end");
                    co_return;
                }
                seen.push_back(std::to_string(*value));
            } catch (const std::exception& e) {
                seen.push_back(std::string("error ") + e.what());
            }
        }
    }

    // loop refers into main, so main must be declared first: members are initialized in
    // declaration order.
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    std::shared_ptr<Channel<int>> channel = Channel<int>::make();
    std::vector<std::string> seen;
};

// What producers do to a channel before its consumer starts, and what the consumer sees.
struct ChannelCase {
    const char* name;
    std::function<void(Channel<int>&)> produce;
    std::vector<std::string> seen;
};

class ChannelEndTest : public ChannelTest, public ::testing::WithParamInterface<ChannelCase> {};

// produce runs before the consumer exists, so every value and the end are already buffered and
// must come out in order.
TEST_P(ChannelEndTest, DeliversEveryBufferedValueBeforeTheEndAndTheEndOnce) {
    GetParam().produce(*channel);
    spawn(consume(channel));
    loop.runUntilIdle();
    EXPECT_EQ(seen, GetParam().seen);
}

std::exception_ptr failure(const char* what) { return std::make_exception_ptr(std::runtime_error(what)); }

INSTANTIATE_TEST_SUITE_P(Cases, ChannelEndTest,
                         ::testing::Values(ChannelCase{"finished",
                                                       [](Channel<int>& c) {
                                                           c.yield(1);
                                                           c.yield(2);
                                                           c.finish();
                                                       },
                                                       {"1", "2", "end"}},
                                           ChannelCase{"failed",
                                                       [](Channel<int>& c) {
                                                           c.yield(1);
                                                           c.finish(failure("stream stopped"));
                                                       },
                                                       {"1", "error stream stopped", "end"}},
                                           ChannelCase{"endsOnce",
                                                       [](Channel<int>& c) {
                                                           c.yield(1);
                                                           c.finish();
                                                           // After the first finish, later finishes and yields
                                                           // are ignored: neither the late error nor 2 appears.
                                                           c.finish(failure("too late"));
                                                           c.yield(2);
                                                       },
                                                       {"1", "end"}},
                                           ChannelCase{"firstErrorWins",
                                                       [](Channel<int>& c) {
                                                           // A failed finish delivers its error and then an
                                                           // end; the second failure and the plain finish
                                                           // change nothing.
                                                           c.finish(failure("first"));
                                                           c.finish(failure("second"));
                                                           c.finish();
                                                       },
                                                       {"error first", "end"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, ConsumerWaitsAndResumesAsALoopItemOfItsOwn) {
    spawn(consume(channel));
    loop.runUntilIdle();
    EXPECT_TRUE(seen.empty());

    // The timers let the test look between producer steps; yield returns true while the channel
    // still accepts values.
    loop.scheduleTimer(1s, false, [&](Timer&) {
        EXPECT_TRUE(channel->yield(10));
        EXPECT_TRUE(channel->yield(11));
        // The consumer has not run inside yield().
        EXPECT_TRUE(seen.empty());
    });
    loop.scheduleTimer(2s, false, [&](Timer&) { channel->finish(); });

    // runFor(1s) fires only the first timer, and both values reach the consumer after that
    // callback has returned.
    loop.runFor(1s);
    EXPECT_EQ(seen, (std::vector<std::string>{"10", "11"}));
    loop.runFor(1s);
    EXPECT_EQ(seen, (std::vector<std::string>{"10", "11", "end"}));
    // Once finished, yield refuses new values and returns false.
    EXPECT_FALSE(channel->yield(12));
    EXPECT_TRUE(channel->isFinished());
}

TEST_F(ChannelTest, OneConsumerAtATime) {
    std::string refused;
    auto second = [&]() -> Task<void> {
        try {
            co_await channel->next();
        } catch (const std::logic_error& e) {
            refused = e.what();
        }
    };
    spawn(consume(channel));
    spawn(second());
    loop.runUntilIdle();
    // The second next() throws logic_error rather than waiting while the first consumer is
    // suspended, which goes on to receive 3 and the end.
    EXPECT_EQ(refused, "Channel: next() is already awaited by another consumer");

    channel->yield(3);
    channel->finish();
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "end"}));
}

TEST_F(ChannelTest, TryNextTakesBufferedValuesAndTheErrorOnce) {
    // tryNext never waits: nullopt when nothing is buffered, buffered values in order, then the
    // stored error thrown once.
    EXPECT_EQ(channel->tryNext(), std::nullopt);
    channel->yield(1);
    channel->yield(2);
    channel->finish(failure("gone"));
    EXPECT_EQ(channel->buffered(), 2u);
    EXPECT_EQ(channel->tryNext(), 1);
    EXPECT_EQ(channel->tryNext(), 2);
    // The channel counts as finished only once the error has been taken, not when finish was
    // called.
    EXPECT_FALSE(channel->isFinished());
    EXPECT_THROW(channel->tryNext(), std::runtime_error);
    EXPECT_EQ(channel->tryNext(), std::nullopt);
    EXPECT_TRUE(channel->isFinished());
}

TEST_F(ChannelTest, ValueHandedToAWokenConsumerCannotBeTakenByTryNext) {
    spawn(consume(channel));
    loop.runUntilIdle();
    // The suspended consumer is handed 5 directly, so nothing is buffered for tryNext to take.
    channel->yield(5);
    EXPECT_EQ(channel->tryNext(), std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"5"}));
}

TEST_F(ChannelTest, MoveOnlyValuesPassThrough) {
    auto frames = Channel<std::unique_ptr<int>>::make();
    int total = 0;
    auto body = [&]() -> Task<void> {
        while (auto frame = co_await frames->next()) total += **frame;
    };
    // body waits before any value exists; each unique_ptr is moved through to it, giving 4 + 5 =
    // 9.
    spawn(body());
    frames->yield(std::make_unique<int>(4));
    frames->yield(std::make_unique<int>(5));
    frames->finish();
    loop.runUntilIdle();
    EXPECT_EQ(total, 9);
}

TEST(ChannelLifetimeTest, ConsumerLeftWaitingGoesAwayWithItsLoop) {
    std::weak_ptr<Channel<int>> watch;
    {
        VirtualMainLoop main;
        auto channel = Channel<int>::make();
        watch = channel;
        auto body = [](std::shared_ptr<Channel<int>> c) -> Task<void> {
            while (co_await c->next()) {
            }
        };
        spawn(body(channel));
        main.loop().runUntilIdle();
        channel.reset();
        // Only the suspended consumer holds the channel now.
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the loop destroys the suspended consumer and its shared_ptr, so the channel is
    // freed.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace platform
