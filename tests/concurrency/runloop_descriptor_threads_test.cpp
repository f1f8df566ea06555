#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"

namespace platform {
namespace {

// A loop on the real clock that watches a pipe: what arrives on it, blocks queued from
// other threads and its own timers all wake it while it sleeps in poll.
class RunLoopDescriptorThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Ends a run that would otherwise wait forever when the awaited wake-up never comes.
    void safetyNet() {
        loop.scheduleTimer(10.0, false, [this](Timer&) {
            timedOut = true;
            loop.stop();
        });
    }
    RealClock clock;
    RunLoop loop{clock};
    int fds[2] = {-1, -1};
    bool timedOut = false;
};

TEST_F(RunLoopDescriptorThreadsTest, DataOnTheDescriptorRunsItsBlockOnTheLoopThread) {
    std::string got;
    bool onLoopThread = false;
    loop.watchDescriptor(fds[0], [&] {
        char buffer[16];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        got.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        onLoopThread = loop.isLoopThread();
        if (got == "ab") loop.stop();
    });
    safetyNet();
    std::thread writer([&] {
        ASSERT_EQ(::write(fds[1], "a", 1), 1);
        ASSERT_EQ(::write(fds[1], "b", 1), 1);
    });
    loop.run();
    writer.join();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(got, "ab");
    EXPECT_TRUE(onLoopThread);
}

TEST_F(RunLoopDescriptorThreadsTest, AsyncFromAnotherThreadWakesAPollingLoop) {
    loop.watchDescriptor(fds[0], [] {});
    safetyNet();
    bool ran = false;
    std::thread other([&] {
        loop.async([&] {
            ran = true;
            loop.stop();
        });
    });
    loop.run();
    other.join();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopDescriptorThreadsTest, TimersFireWhileTheDescriptorIsQuiet) {
    loop.watchDescriptor(fds[0], [] {});
    safetyNet();
    int ticks = 0;
    loop.scheduleTimer(0.002, true, [&](Timer& t) {
        if (++ticks == 5) {
            t.invalidate();
            loop.stop();
        }
    });
    loop.run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(ticks, 5);
}

// The hook that runs before each sleep may find work of its own (events a connection library
// already read); the loop then looks again instead of sleeping, and sleeps once it says no.
TEST_F(RunLoopDescriptorThreadsTest, TheBeforeWaitHookRunsUntilItHasNothingLeft) {
    int pending = 3;
    int handled = 0;
    loop.watchDescriptor(
        fds[0], [] {},
        [&] {
            if (pending == 0) return false;
            --pending;
            ++handled;
            if (pending == 0) loop.async([&] { loop.stop(); });
            return true;
        });
    safetyNet();
    loop.run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(handled, 3);
}

// A tolerance set from another thread while the loop sleeps in poll: the tolerant timer
// still runs as often as its interval says and never before it is due.
TEST_F(RunLoopDescriptorThreadsTest, ATolerantTimerNeverRunsEarly) {
    loop.watchDescriptor(fds[0], [] {});
    safetyNet();
    const TimePoint start = clock.now();
    std::vector<TimePoint> fired;
    const TimerRef tick = loop.scheduleTimer(0.002, true, [](Timer&) {});
    const TimerRef tolerant = loop.scheduleTimer(0.005, true, [&](Timer& t) {
        fired.push_back(clock.now());
        if (fired.size() == 10) {
            t.invalidate();
            loop.stop();
        }
    });
    std::thread other([&] { tolerant->setTolerance(std::chrono::milliseconds(4)); });
    loop.run();
    other.join();
    tick->invalidate();
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(fired.size(), 10u);
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_GE(fired[i], start + std::chrono::milliseconds(5) * static_cast<int>(i + 1)) << i;
}

TEST_F(RunLoopDescriptorThreadsTest, AnUnwatchedDescriptorIsNoLongerLookedAt) {
    int calls = 0;
    const auto id = loop.watchDescriptor(fds[0], [&] { ++calls; });
    loop.unwatchDescriptor(id);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    loop.scheduleTimer(0.01, false, [&](Timer&) { loop.stop(); });
    loop.run();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace platform
