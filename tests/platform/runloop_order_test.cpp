/*
 * Tests of a run loop on a virtual clock. They check the order in which queued blocks and timers
 * run, how far each run call moves the clock, and what happens on exceptions, bad input,
 * destruction of the loop and installation of the main loop. The fixture builds a VirtualMainLoop,
 * takes its loop and start time, and logs each run as "name@ms", so one vector comparison checks
 * both order and time. Tests move time only through runFor, runUntil, runUntilIdle and run, or by
 * advancing the virtual clock and then draining the loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class RunLoopOrderTest : public ::testing::Test {
protected:
    // What ran, and how far the clock stood (in ms from the start) when it ran.
    std::function<void()> note(std::string name) {
        // The name is captured by value, so the block stays usable after note returns; the elapsed
        // time is read when the block runs, not when it is made.
        return [this, name] { log.push_back(name + "@" + std::to_string(elapsedMs())); };
    }
    std::function<void(Timer&)> noteTimer(std::string name) {
        return [this, name](Timer&) { log.push_back(name + "@" + std::to_string(elapsedMs())); };
    }
    // The cast truncates to whole milliseconds, so a run at 10.9 ms would log as 10; the tests
    // here schedule only at whole milliseconds.
    long elapsedMs() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start).count());
    }

    // Members are initialised in declaration order, so main must come first: loop and start are
    // both taken from it.
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    TimePoint start = loop.now();
    std::vector<std::string> log;
};

TEST_F(RunLoopOrderTest, RunsTimersAndBlocksInDueOrderWithTiesInSchedulingOrder) {
    loop.scheduleTimer(30ms, false, noteTimer("a"));
    loop.scheduleTimer(10ms, false, [this](Timer&) {
        note("b")();
        // Due at 10 ms like d, but queued after d was scheduled.
        loop.async(note("x"));
    });
    loop.async(note("c"));
    loop.scheduleTimer(10ms, false, noteTimer("d"));
    loop.scheduleTimer(20ms, true, noteTimer("e"));

    loop.runFor(45ms);

    // c is queued before any timer is due, so it runs at 0. At 10 ms, b and d tie and run in
    // scheduling order, and x, queued by b, follows d. e repeats at 20 and 40. The clock ends at
    // 45 even though nothing is due then.
    EXPECT_EQ(log, (std::vector<std::string>{"c@0", "b@10", "d@10", "x@10", "e@20", "a@30", "e@40"}));
    EXPECT_EQ(loop.now(), start + 45ms);
}

TEST_F(RunLoopOrderTest, TimerDueBeforeAQueuedBlockRunsFirst) {
    // The clock is moved past the timer's due time by someone else; the timer was due
    // earlier than the block queued afterwards, so it goes first.
    loop.scheduleTimer(10ms, false, noteTimer("timer"));
    // Moving the clock runs nothing by itself; the timer, due at 10 ms, waits until the loop next
    // runs.
    main.clock().advanceTo(start + 20ms);
    loop.async(note("block"));
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"timer@20", "block@20"}));
}

TEST_F(RunLoopOrderTest, AsyncNeverRunsTheBlockBeforeReturning) {
    loop.async([this] {
        log.push_back("outer begins");
        loop.async([this] { log.push_back("inner"); });
        log.push_back("outer ends");
    });
    EXPECT_TRUE(log.empty());
    // The block is counted as pending straight after async, before any run call.
    EXPECT_EQ(loop.pendingCount(), 1u);

    loop.runUntilIdle();

    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "outer ends", "inner"}));
    // Both the outer block and the inner one it queued count as items run.
    EXPECT_EQ(loop.itemsRun(), 2u);
}

TEST_F(RunLoopOrderTest, RunUntilIdleRunsWhatIsDueWithoutMovingTheClock) {
    loop.scheduleTimer(1ms, false, noteTimer("timer"));
    // Each block queues the next one while it runs; runUntilIdle keeps draining until none is
    // left, so all three levels run at 0 ms.
    loop.async([this] { loop.async([this] { loop.async(note("third")); }); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"third@0"}));
    EXPECT_EQ(loop.now(), start);
    // The 1 ms timer is still pending, because runUntilIdle never moves the clock to reach it.
    EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(RunLoopOrderTest, RunUntilLeavesTheClockAtTheLimit) {
    loop.scheduleTimer(5ms, false, noteTimer("inside"));
    loop.scheduleTimer(7ms, false, noteTimer("beyond"));
    // The timer due exactly at the limit runs; the one at 7 ms stays pending.
    loop.runUntil(start + 5ms);
    EXPECT_EQ(log, (std::vector<std::string>{"inside@5"}));
    EXPECT_EQ(loop.now(), start + 5ms);

    // A limit in the past runs what is due now and leaves the clock where it is.
    loop.async(note("now"));
    // A limit earlier than now does not move the clock back: the clock stays at 5 ms.
    loop.runUntil(start);
    EXPECT_EQ(log.back(), "now@5");
    EXPECT_EQ(loop.now(), start + 5ms);
}

TEST_F(RunLoopOrderTest, NestedRunInsideABlockKeepsTheOrder) {
    loop.scheduleTimer(10ms, false, [this](Timer&) {
        note("outer")();
        // Called from the timer at 10 ms, this nested run goes to 25 ms and runs "nested" at 20
        // ms. The outer runFor then continues to 50 ms and runs "later" at 40.
        loop.runFor(15ms);
    });
    loop.scheduleTimer(20ms, false, noteTimer("nested"));
    loop.scheduleTimer(40ms, false, noteTimer("later"));
    loop.runFor(50ms);
    EXPECT_EQ(log, (std::vector<std::string>{"outer@10", "nested@20", "later@40"}));
    EXPECT_EQ(loop.now(), start + 50ms);
}

TEST_F(RunLoopOrderTest, AnExceptionFromABlockReachesTheCallerAndLosesNothing) {
    loop.async([] { throw std::runtime_error("block failed"); });
    loop.async(note("after"));
    int repeats = 0;
    loop.scheduleTimer(10ms, true, [&](Timer&) {
        ++repeats;
        throw std::runtime_error("timer failed");
    });

    // The first block throws out of runUntilIdle; the second call drains "after", which was still
    // queued.
    EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"after@0"}));

    // The repeating timer stays scheduled after its block threw.
    EXPECT_THROW(loop.runFor(10ms), std::runtime_error);
    // Each runFor reaches the next 10 ms due time and the timer throws again, so it ran twice.
    EXPECT_THROW(loop.runFor(10ms), std::runtime_error);
    EXPECT_EQ(repeats, 2);
}

TEST_F(RunLoopOrderTest, RefusesBadInputAndKeepsWhatItHas) {
    loop.async(note("kept"));
    EXPECT_THROW(loop.async({}), std::invalid_argument);
    EXPECT_THROW(loop.scheduleTimer(1ms, false, {}), std::invalid_argument);
    // This overload takes seconds as a double; NaN and infinity are both refused.
    EXPECT_THROW(loop.scheduleTimer(std::nan(""), false, noteTimer("nan")), std::invalid_argument);
    EXPECT_THROW(loop.scheduleTimer(HUGE_VAL, true, noteTimer("inf")), std::invalid_argument);
    // Only the block queued first is pending, so the refused calls added nothing.
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"kept@0"}));
}

TEST_F(RunLoopOrderTest, VirtualRunJumpsToEachDueTimeUntilStopped) {
    int ticks = 0;
    loop.scheduleTimer(1s, true, [&](Timer&) {
        if (++ticks == 3) loop.stop();
    });
    // On a virtual clock, run jumps straight to each due time; stop, called from the third tick,
    // ends it at 3 s.
    loop.run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.now(), start + 3s);
}

TEST(RunLoopClockTest, RunUntilNeedsAVirtualClock) {
    RealClock clock;
    RunLoop loop(clock);
    EXPECT_FALSE(loop.hasVirtualClock());
    // runUntil needs a virtual clock; with RealClock it throws logic_error instead of waiting.
    EXPECT_THROW(loop.runUntil(TimePoint{}), std::logic_error);
}

TEST(RunLoopLifetimeTest, DestroyingTheLoopReleasesWorkWithoutRunningIt) {
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    TimerRef kept;
    {
        VirtualClock clock;
        RunLoop loop(clock);
        loop.async([record] { ++*record; });
        kept = loop.scheduleTimer(1s, true, [record](Timer&) { ++*record; });
        loop.scheduleTimer(2s, false, [record](Timer&) { ++*record; });
        EXPECT_EQ(*record, 0);
        // From here on, only the copies captured by the three blocks keep the int alive.
        record.reset();
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the loop released all three blocks without running any of them: the count stayed
    // 0 and the int is gone.
    EXPECT_TRUE(watch.expired());
    // A timer that outlives its loop is merely invalid.
    EXPECT_FALSE(kept->isValid());
    // Calling invalidate on a timer whose loop is gone is allowed.
    kept->invalidate();
}

TEST(RunLoopMainTest, MainLoopIsInstalledForTheScopeAndRestoredAfter) {
    RunLoop* const before = RunLoop::mainIfInstalled();
    {
        VirtualMainLoop outer;
        EXPECT_EQ(&RunLoop::main(), &outer.loop());
        {
            VirtualMainLoop inner;
            EXPECT_EQ(&RunLoop::main(), &inner.loop());
        }
        EXPECT_EQ(&RunLoop::main(), &outer.loop());

        // With no main loop installed, main() throws. outer is installed again so that its
        // destructor restores what was there before this test.
        RunLoop::installMain(nullptr);
        EXPECT_THROW(RunLoop::main(), std::logic_error);
        RunLoop::installMain(&outer.loop());
    }
    EXPECT_EQ(RunLoop::mainIfInstalled(), before);
}

}  // namespace
}  // namespace platform
