/*
 * Tests of run-loop timers on a virtual clock: invalidation, when a timer's block is released,
 * drift-free repeating due times, the minimum interval, catching up after the clock jumps, and how
 * tolerances merge wake-ups. Each test schedules through scheduleTimer, which takes a Duration or
 * a double of seconds and returns a TimerRef, then moves time with runFor or runUntil, or by
 * advancing the clock and draining. Several tests capture a shared_ptr in the block and watch it
 * through a weak_ptr, so its expiry shows that the loop has dropped the block.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/virtual_main_loop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class RunLoopTimerTest : public ::testing::Test {
protected:
    VirtualMainLoop main;
    RunLoop& loop = main.loop();
    TimePoint start = loop.now();
};

TEST_F(RunLoopTimerTest, InvalidatedBeforeItsDueTimeNeverRuns) {
    int runs = 0;
    TimerRef timer = loop.scheduleTimer(10ms, false, [&](Timer&) { ++runs; });
    loop.runFor(5ms);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    // Invalidation removes the timer from the pending count at once, not at its due time.
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.runFor(1s);
    EXPECT_EQ(runs, 0);
}

TEST_F(RunLoopTimerTest, AnotherItemDueAtTheSameTimeCanInvalidateIt) {
    int runs = 0;
    TimerRef victim;
    // Both timers are due at 10 ms. The one scheduled first runs first and invalidates the second
    // before it runs, and the second does not run later either, though it repeats.
    loop.scheduleTimer(10ms, false, [&](Timer&) { victim->invalidate(); });
    victim = loop.scheduleTimer(10ms, true, [&](Timer&) { ++runs; });
    loop.runFor(1s);
    EXPECT_EQ(runs, 0);
}

TEST_F(RunLoopTimerTest, RepeatingTimerInvalidatedFromItsOwnBlockStopsAndLetsGo) {
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    TimerRef timer = loop.scheduleTimer(100ms, true, [record](Timer& self) {
        // Invalidating from inside its own block stops a repeating timer after the third run; the
        // loop then drops the block, so the captured int expires.
        if (++*record == 3) self.invalidate();
    });
    record.reset();

    loop.runFor(1s);

    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTimerTest, LoopKeepsATimerWhoseReferenceWasDropped) {
    int runs = 0;
    // The returned TimerRef is thrown away, yet the loop keeps the timer: it runs at 10, 20 and 30
    // ms within 35.
    loop.scheduleTimer(10ms, true, [&](Timer&) { ++runs; });
    loop.runFor(35ms);
    EXPECT_EQ(runs, 3);
}

// How a timer's block is let go: (repeats, invalidate after the first run).
struct ReleaseCase {
    bool repeats;
    bool invalidateAfterRun;
    // Whether the block should already be released after the first run at 10 ms.
    bool releasedAfterRun;
};

class RunLoopTimerReleaseTest : public RunLoopTimerTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(RunLoopTimerReleaseTest, ReleasesTheBlockOnceItCanNeverRunAgain) {
    const ReleaseCase c = GetParam();
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    // The caller keeps the timer: its block must still go.
    TimerRef timer = loop.scheduleTimer(10ms, c.repeats, [record](Timer&) { ++*record; });
    record.reset();

    loop.runFor(10ms);
    EXPECT_EQ(watch.expired(), c.releasedAfterRun);
    EXPECT_EQ(timer->isValid(), c.repeats);
    if (c.invalidateAfterRun) {
        timer->invalidate();
        EXPECT_TRUE(watch.expired());
    }
}

// A one-shot timer lets go of its block after its single run. A repeating one keeps the block
// while it stays valid, and invalidation then releases it.
INSTANTIATE_TEST_SUITE_P(Cases, RunLoopTimerReleaseTest,
                         ::testing::Values(ReleaseCase{false, false, true}, ReleaseCase{true, false, false},
                                           ReleaseCase{true, true, false}),
                         [](const auto& info) {
                             const ReleaseCase& c = info.param;
                             return std::string(c.repeats ? "repeating" : "oneShot") +
                                    (c.invalidateAfterRun ? "ThenInvalidated" : "");
                         });

TEST_F(RunLoopTimerTest, OneShotInvalidatedUnrunReleasesItsBlock) {
    auto record = std::make_shared<int>(0);
    std::weak_ptr<int> watch = record;
    TimerRef timer = loop.scheduleTimer(10ms, false, [record](Timer&) { ++*record; });
    record.reset();
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTimerTest, FortyFivePerSecondForTenSecondsFiresExactly450TimesWithoutDrift) {
    std::vector<TimePoint> fired;
    // One forty-fifth of a second, passed as a double of seconds.
    loop.scheduleTimer(1.0 / 45.0, true, [&](Timer&) { fired.push_back(loop.now()); });

    loop.runFor(10s);

    ASSERT_EQ(fired.size(), 450u);
    EXPECT_EQ(fired.back(), start + 10s);
    EXPECT_EQ(fired[44], start + 1s);
    for (std::size_t i = 1; i < fired.size(); ++i) {
        const auto step = (fired[i] - fired[i - 1]).count();
        // 1/45 s is 22,222,222.2 ns, so steps of either 22,222,222 or 22,222,223 ns, with firing
        // 44 exactly on 1 s, show that rounding does not pile up from step to step.
        EXPECT_TRUE(step == 22'222'222 || step == 22'222'223) << "step " << i << " is " << step << " ns";
    }
}

TEST_F(RunLoopTimerTest, DueTimesDoNotDependOnHowTheRunIsCutUp) {
    std::vector<TimePoint> whole;
    std::vector<TimePoint> pieces;
    loop.scheduleTimer(1.0 / 45.0, true, [&](Timer&) { whole.push_back(loop.now()); });
    loop.runFor(2s);

    VirtualMainLoop other;
    RunLoop& cut = other.loop();
    cut.scheduleTimer(1.0 / 45.0, true, [&](Timer&) { pieces.push_back(cut.now()); });
    // Uneven pieces, some ending exactly on a due time, some between two.
    for (Duration piece :
         {Duration{22222222ns}, Duration{1ms}, Duration{21ms}, Duration{7ms}, Duration{500ms}}) {
        cut.runFor(piece);
    }
    // runUntil to the same 2 s mark, counted from the other clock's own start.
    cut.runUntil(other.clock().start() + 2s);

    // 2 s at 45 per second gives 90 firings.
    ASSERT_EQ(whole.size(), 90u);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i] - other.clock().start(), whole[i] - start) << "firing " << i;
    }
}

TEST_F(RunLoopTimerTest, IntervalsAreRaisedToTheMinimum) {
    // Negative, zero and tiny intervals alike are raised to kMinimumInterval.
    for (Duration interval : {Duration{-5s}, Duration{0}, Duration{1}, Duration{99'999}}) {
        TimerRef timer = loop.scheduleTimer(interval, false, [](Timer&) {});
        EXPECT_EQ(timer->interval(), RunLoop::kMinimumInterval);
        timer->invalidate();
    }
    // A negative interval given as seconds is raised the same way.
    EXPECT_EQ(loop.scheduleTimer(-1.0, false, [](Timer&) {})->interval(), RunLoop::kMinimumInterval);
}

TEST_F(RunLoopTimerTest, AZeroIntervalTimerIsNotDueNow) {
    int runs = 0;
    loop.scheduleTimer(0ns, false, [&](Timer&) { ++runs; });
    loop.runUntilIdle();
    EXPECT_EQ(runs, 0);
    loop.runFor(RunLoop::kMinimumInterval);
    // A zero interval becomes the minimum interval, so the timer runs only once the clock has
    // moved by that much.
    EXPECT_EQ(runs, 1);
}

// A repeating 100 ms timer when the clock has been moved on by someone else.
struct LateCase {
    Duration clockAt;
    // How many times the timer is expected to fire in one runUntilIdle.
    int firings;
    // The next due time expected, counted from start.
    Duration nextDue;
};

class RunLoopLateTimerTest : public RunLoopTimerTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(RunLoopLateTimerTest, FiresOnceAndGoesOnFromTheNextDueTimeOnItsGrid) {
    const LateCase c = GetParam();
    int firings = 0;
    loop.scheduleTimer(100ms, true, [&](Timer&) { ++firings; });

    main.clock().advanceTo(start + c.clockAt);
    loop.runUntilIdle();

    EXPECT_EQ(firings, c.firings);
    EXPECT_EQ(loop.nextTimerDue(), start + c.nextDue);
}

// With the clock moved to 350 ms, the timer was due at 100, 200 and 300 ms but fires once, then
// goes on from 400. At exactly 400 ms it fires once and goes on from 500: a due time equal to now
// counts as passed. At 99 ms nothing is due yet.
INSTANTIATE_TEST_SUITE_P(Cases, RunLoopLateTimerTest,
                         ::testing::Values(LateCase{99ms, 0, 100ms}, LateCase{100ms, 1, 200ms},
                                           LateCase{350ms, 1, 400ms}, LateCase{400ms, 1, 500ms},
                                           LateCase{1h, 1, 1h + 100ms}),
                         [](const auto& info) {
                             // Duration counts nanoseconds, so dividing by a million names the
                             // case in milliseconds.
                             return "clockAt" + std::to_string(info.param.clockAt.count() / 1'000'000) + "ms";
                         });

TEST_F(RunLoopTimerTest, RunUntilIdleEndsWithAFastRepeatingTimerFarBehind) {
    int firings = 0;
    loop.scheduleTimer(0ns, true, [&](Timer&) { ++firings; });
    main.clock().advanceTo(start + 10s);
    loop.runUntilIdle();
    // A timer on the minimum interval, 10 s behind, fires only once, so runUntilIdle ends instead
    // of catching up on every missed due time.
    EXPECT_EQ(firings, 1);
    EXPECT_GT(*loop.nextTimerDue(), loop.now());
}

TEST_F(RunLoopTimerTest, TimerScheduledInsideABlockCountsFromThen) {
    std::vector<TimePoint> fired;
    loop.scheduleTimer(30ms, false, [&](Timer&) {
        // The inner timer counts its 20 ms from when it is scheduled at 30 ms, so it fires at 50
        // ms.
        loop.scheduleTimer(20ms, false, [&](Timer&) { fired.push_back(loop.now()); });
    });
    loop.runFor(1s);
    EXPECT_EQ(fired, (std::vector<TimePoint>{start + 50ms}));
}

// Timers due close together share a wake-up of a loop on a real clock: the latest due time
// that keeps every timer due by then within its tolerance.
struct WakeCase {
    const char* name;
    std::vector<std::pair<Duration, Duration>> timers;  // interval, tolerance
    // Expected wake time, counted from start.
    Duration wake;
};

class RunLoopWakeTest : public RunLoopTimerTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(RunLoopWakeTest, WakesAtTheLatestDueTimeEveryTimerDueByThenAllows) {
    const WakeCase& c = GetParam();
    std::vector<TimePoint> fired(c.timers.size());
    for (std::size_t i = 0; i < c.timers.size(); ++i)
        loop.scheduleTimer(c.timers[i].first, false, [&, i](Timer&) { fired[i] = loop.now(); })
            ->setTolerance(c.timers[i].second);
    // nextWake is asked for before anything runs.
    EXPECT_EQ(loop.nextWake(), start + c.wake);
    // A virtual clock runs each timer at its due time all the same.
    loop.runFor(1s);
    for (std::size_t i = 0; i < c.timers.size(); ++i) EXPECT_EQ(fired[i], start + c.timers[i].first) << i;
}

// In withTheNext, the 10 ms timer may wait until 15 ms and the 14 ms one is due by then, so the
// wake is at 14. At 16 ms that limit is passed, so the wake stays at 10. In
// theStricterOneSetsTheLimit, 12 + 1 = 13 ms caps the wake, which leaves out 14. A negative
// tolerance acts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLoopWakeTest,
    ::testing::Values(WakeCase{"alone", {{10ms, 0ms}}, 10ms},
                      WakeCase{"aloneWithTolerance", {{10ms, 5ms}}, 10ms},
                      WakeCase{"withTheNext", {{10ms, 5ms}, {14ms, 0ms}}, 14ms},
                      WakeCase{"theNextTooLate", {{10ms, 5ms}, {16ms, 0ms}}, 10ms},
                      WakeCase{"theStricterOneSetsTheLimit", {{10ms, 20ms}, {12ms, 1ms}, {14ms, 0ms}}, 12ms},
                      WakeCase{"aTolerantOneAfterAStrictOne", {{10ms, 0ms}, {11ms, 50ms}}, 10ms},
                      WakeCase{"negativeIsNone", {{10ms, -5ms}, {12ms, 0ms}}, 10ms}),
    [](const auto& info) { return std::string(info.param.name); });

// With no timers there is no wake time at all.
TEST_F(RunLoopTimerTest, NoWakeWithoutTimers) { EXPECT_FALSE(loop.nextWake().has_value()); }

// A 45 Hz timer with no tolerance, a 0.1 s one that may run 25 ms late and a 0.2 s one that
// may run 100 ms late, woken as a loop on a real clock wakes: the loop wakes only for the
// 45 Hz one, and the others run in those wake-ups, within their tolerance, as often as before.
TEST_F(RunLoopTimerTest, TolerantTimersRunInTheWakeUpsOfAStrictOne) {
    std::vector<TimePoint> ticks, checks, samples;
    loop.scheduleTimer(1.0 / 45, true, [&](Timer&) { ticks.push_back(loop.now()); });
    loop.scheduleTimer(0.1, true, [&](Timer&) { checks.push_back(loop.now()); })->setTolerance(25ms);
    loop.scheduleTimer(0.2, true, [&](Timer&) { samples.push_back(loop.now()); })->setTolerance(100ms);
    std::size_t wakes = 0;
    // This loop stands in for a real-clock loop: it jumps the clock to each wake and runs what is
    // due, so timers run late only when the wake lets them.
    while (*loop.nextWake() <= start + 2s) {
        main.clock().advanceTo(*loop.nextWake());
        ++wakes;
        loop.runUntilIdle();
    }
    EXPECT_EQ(ticks.size(), 90u);
    // 90 wakes for 90 ticks: the 0.1 s and 0.2 s timers never cause a wake-up of their own.
    EXPECT_EQ(wakes, 90u);
    auto withinTolerance = [&](const std::vector<TimePoint>& fired, Duration period, Duration tolerance) {
        for (std::size_t i = 0; i < fired.size(); ++i) {
            // Firing i is due at (i + 1) periods after start and may run at most tolerance later.
            const TimePoint due = start + period * static_cast<int>(i + 1);
            if (fired[i] < due || fired[i] > due + tolerance) return false;
        }
        return true;
    };
    EXPECT_EQ(checks.size(), 20u);
    EXPECT_TRUE(withinTolerance(checks, 100ms, 25ms));
    EXPECT_EQ(samples.size(), 10u);
    EXPECT_TRUE(withinTolerance(samples, 200ms, 100ms));
}

}  // namespace
}  // namespace platform
