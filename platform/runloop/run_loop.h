#pragma once

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/base/clock.h"

namespace platform {

class RunLoop;

// A timer scheduled on a run loop. The loop holds it while it is valid; invalidating it,
// also from inside its own block, means its block never runs again.
//
// The block (and whatever it captures) is released as soon as it can never run again: a
// one-shot timer's after it has run or when it is invalidated, a repeating timer's when
// it is invalidated. A one-shot timer is no longer valid once its block has returned.
class Timer {
public:
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    bool repeats() const { return repeats_; }
    Duration interval() const { return interval_; }

    // How much later than its due time the timer may run, so that a loop on a real clock
    // wakes once for it and for a timer due a little after it. It never runs early, and a
    // repeating timer keeps its grid. Zero (the default) runs it at its due time; a negative
    // tolerance counts as zero. A loop on a virtual clock runs every timer at its due time.
    // Safe from any thread.
    void setTolerance(Duration tolerance);
    Duration tolerance() const { return Duration{tolerance_.load(std::memory_order_relaxed)}; }

private:
    friend class RunLoop;
    // The period is kept as whole nanoseconds plus a fraction of one, so that a period
    // given in seconds (1/45 s) puts its n-th due time exactly at anchor + n * period.
    Timer(RunLoop* loop, Duration interval, std::int64_t periodWhole, double periodFraction, bool repeats,
          std::function<void(Timer&)> block)
        : loop_(loop),
          interval_(interval),
          periodWhole_(periodWhole),
          periodFraction_(periodFraction),
          repeats_(repeats),
          block_(std::move(block)) {}

    // The n-th due time (n >= 1), counted from the anchor.
    TimePoint dueAt(std::int64_t n) const;

    RunLoop* loop_;  // cleared when the loop goes away first
    Duration interval_;
    std::int64_t periodWhole_;
    double periodFraction_;
    bool repeats_;
    std::atomic<bool> valid_{true};
    std::atomic<std::int64_t> tolerance_{0};
    std::function<void(Timer&)> block_;  // empty while it runs and once released
    TimePoint anchor_{};                 // when it was scheduled; repeating due times count from here
    std::int64_t index_ = 0;             // which due time it waits for (1 = the first)
    TimePoint due_{};
    std::uint64_t sequence_ = 0;  // tie-break: scheduled earlier runs earlier
    bool scheduled_ = false;      // in the loop's timer table
};

using TimerRef = std::shared_ptr<Timer>;

// The main run loop: timers and the main queue, run one at a time on the loop's thread in
// the order in which they became due; ties run in the order they were scheduled.
//
// A queued block is due when it was queued; a timer is due `interval` after it was
// scheduled, and a repeating timer is rescheduled (which counts as scheduling it for the
// tie-break) each time it runs, at the next point of its grid that lies in the future:
// a timer that ran late is not fired again to catch up.
//
// On a virtual clock the loop advances the clock itself (runFor, runUntil); on a real clock
// run() waits for due work until stop().
class RunLoop {
public:
    // The shortest timer interval; shorter (or negative) intervals are raised to it.
    static constexpr Duration kMinimumInterval{100'000};
    // The longest timer interval (about 31 years); longer ones are lowered to it.
    static constexpr Duration kMaximumInterval{1'000'000'000'000'000'000};

    explicit RunLoop(Clock& clock);
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    // Destroys the tasks that are still suspended on this loop, then releases every queued
    // block and timer without running them. Uninstalls itself if it is the main loop.
    ~RunLoop();

    Clock& clock() const { return clock_; }
    TimePoint now() const { return clock_.now(); }
    bool hasVirtualClock() const { return virtualClock_ != nullptr; }

    // A timer first due `interval` from now. The shortest interval is 0.1 ms, so a repeating
    // timer always lies in the future and can never keep runUntilIdle busy. Safe from any
    // thread. An empty block is refused with std::invalid_argument.
    TimerRef scheduleTimer(Duration interval, bool repeats, std::function<void(Timer&)> block);
    // The same with the interval in seconds; the period keeps its fraction of a nanosecond,
    // so 450 periods of 1/45 s end exactly 10 s after the start. A non-finite interval is
    // refused with std::invalid_argument.
    TimerRef scheduleTimer(double seconds, bool repeats, std::function<void(Timer&)> block);

    // Queues a block on the main queue. Safe from any thread; never runs the block before
    // returning, even when called on the loop's own thread.
    void async(std::function<void()> block);

    // Virtual clock only: run everything due up to and including `t`, advancing the clock
    // to each due time, and leave the clock at `t` (a `t` in the past runs what is due now).
    // On a real clock these throw std::logic_error.
    void runUntil(TimePoint t);
    void runFor(Duration d) { runUntil(now() + d); }
    // Runs everything that is due now (queued blocks and anything they queue) without
    // moving the clock.
    void runUntilIdle();
    // Waits (without moving the virtual clock) until `done` holds, running blocks that other
    // threads queue meanwhile. For tests whose work completes on real threads. `done` is
    // checked after every item; state that another thread changes without queuing a block
    // must be followed by wake().
    void runUntilCondition(const std::function<bool()>& done);
    // Makes a waiting runUntilCondition (or run) look at its condition again.
    void wake();

    // A descriptor that a loop on a real clock waits on together with its timers (a
    // connection to a display server). `readable` runs as a loop item whenever the descriptor
    // has data to read. `beforeWait` runs each time before the loop goes to sleep and says
    // whether it did anything, in which case the loop looks for due work again: a connection
    // library that reads ahead keeps what it took in without the descriptor signalling it
    // again, and sends what it buffered only when flushed. Loop thread only; the result
    // names the watch for unwatchDescriptor.
    std::uint64_t watchDescriptor(int fd, std::function<void()> readable,
                                  std::function<bool()> beforeWait = {});
    void unwatchDescriptor(std::uint64_t id);

    // Runs until stop() is called. On a real clock it waits for the next due timer or a
    // queued block; on a virtual clock it jumps the clock to each next due time.
    void run();
    // Safe from any thread; run() returns after the item that is running now.
    void stop();

    bool isLoopThread() const { return std::this_thread::get_id() == thread_; }
    // Adopts the calling thread as the loop's thread.
    void adoptCurrentThread() { thread_ = std::this_thread::get_id(); }

    // When the next timer is due, if there is one.
    std::optional<TimePoint> nextTimerDue() const;
    // When a loop on a real clock wakes for its timers: the latest due time at which every
    // timer due by then still runs within its tolerance, so that timers due close together
    // share one wake-up; absent without timers.
    std::optional<TimePoint> nextWake() const;
    // Queued blocks and scheduled timers not yet run.
    std::size_t pendingCount() const;
    // How many items (queued blocks and timer firings) this loop has run.
    std::uint64_t itemsRun() const { return itemsRun_.load(std::memory_order_relaxed); }

    // Coroutine frames owned by the loop: spawned tasks register their frame while it is
    // alive, and the loop destroys the ones still suspended when it goes away.
    void adoptTask(std::coroutine_handle<> frame);
    void releaseTask(std::coroutine_handle<> frame);

    // The program's main loop, installed by main or the scenario runner. main() throws
    // std::logic_error when none is installed.
    static RunLoop& main();
    static RunLoop* mainIfInstalled();
    static void installMain(RunLoop* loop);

private:
    friend class Timer;

    struct Key {
        TimePoint due;
        std::uint64_t sequence;
        auto operator<=>(const Key&) const = default;
    };
    struct Watch {
        std::uint64_t id;
        int fd;
        std::shared_ptr<std::function<void()>> readable;
        std::shared_ptr<std::function<bool()>> beforeWait;
    };
    struct Queued {
        std::function<void()> block;
        TimePoint due;
        std::uint64_t sequence;
    };

    TimerRef addTimer(Duration interval, std::int64_t periodWhole, double periodFraction, bool repeats,
                      std::function<void(Timer&)> block);
    // Runs one item: the earliest timer due at or before `limit`, or the earliest queued
    // block, whichever comes first. False when there is none.
    bool runOne(TimePoint limit, bool advanceClock);
    void runTimer(std::unique_lock<std::mutex>& lock, TimerRef timer);
    // Puts a repeating timer that has just run at its next due time in the future.
    void rearmLocked(const TimerRef& timer);
    void requireVirtualClock(const char* what) const;
    std::optional<TimePoint> nextWakeLocked() const;
    // Waits until something is queued, a timer is added, stop() or wake(); on a real clock
    // no later than the next timer's due time.
    void waitForWork(std::unique_lock<std::mutex>& lock);
    // The same on a real clock with watched descriptors: polls them, the wake descriptor and
    // the next timer's due time, and queues the `readable` block of each descriptor that has data.
    void pollDescriptors(std::unique_lock<std::mutex>& lock);
    // Runs the watches' beforeWait blocks (not under the lock); true when one did something.
    bool prepareToWait();
    // Wakes a waiting loop: the condition variable and, while it polls, the wake descriptor.
    void notifyLocked();

    Clock& clock_;
    VirtualClock* virtualClock_;  // the same clock when it is virtual
    std::thread::id thread_;

    mutable std::mutex mutex_;  // guards everything below (other threads may queue)
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    std::map<Key, TimerRef> timers_;
    std::uint64_t sequence_ = 0;
    bool stopped_ = false;
    bool wakeRequested_ = false;
    std::uint64_t changes_ = 0;  // bumped by every async, timer, stop and wake
    std::unordered_set<void*> tasks_;
    std::vector<Watch> watches_;
    std::uint64_t nextWatch_ = 0;
    int wakeFd_ = -1;       // an event descriptor, made with the first watch
    bool polling_ = false;  // the loop sleeps in poll(): wake it through wakeFd_
    std::atomic<std::uint64_t> itemsRun_{0};
};

}  // namespace platform
