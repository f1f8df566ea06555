/*
 * Runs a single-threaded event loop with three kinds of work: a FIFO queue of blocks, a timer
 * table ordered by (due time, sequence), and descriptor watches polled with ppoll beside an
 * eventfd. Any thread may add work. It does so under mutex_, bumps changes_ and calls
 * notifyLocked, which wakes a condition-variable wait or writes to the eventfd while ppoll is in
 * progress. The drivers run, runUntil, runUntilIdle and runUntilCondition all call runOne, which
 * takes the earlier of the head timer and the head block and runs it outside the lock. Repeating
 * timers are re-armed on a grid anchored at their creation time. With a VirtualClock the loop
 * moves the clock to each timer's due time instead of sleeping. Coroutine frames adopted by the
 * loop are destroyed with it.
 */
#include "platform/runloop/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The process-wide main loop, set by installMain and cleared only by the destructor of the loop it
// points at; no lock guards it.
RunLoop* g_mainLoop = nullptr;

Duration clampInterval(Duration interval) {
    return std::clamp(interval, RunLoop::kMinimumInterval, RunLoop::kMaximumInterval);
}

}  // namespace

// ---- Timer ----

TimePoint Timer::dueAt(std::int64_t n) const {
    // The nth due time is anchor + n·whole + round(n·fraction), computed from n each time so a
    // fractional period never drifts: whole 2, fraction 0.5, n 3 gives anchor + 6 + llround(1.5) =
    // anchor + 8.
    const auto fraction = static_cast<std::int64_t>(std::llround(static_cast<double>(n) * periodFraction_));
    return anchor_ + Duration{n * periodWhole_ + fraction};
}

void Timer::setTolerance(Duration tolerance) {
    // Changing changes_ makes the predicate in waitForWork true, so a sleeping loop recomputes
    // nextWakeLocked with the new tolerance.
    tolerance_.store(std::clamp(tolerance, Duration{0}, RunLoop::kMaximumInterval).count(),
                     std::memory_order_relaxed);
    // A waiting loop looks at its wake-up time again.
    if (RunLoop* loop = loop_) {
        std::lock_guard lock(loop->mutex_);
        ++loop->changes_;
        loop->notifyLocked();
    }
}

void Timer::invalidate() {
    // Declared first so that it goes last: the table's reference may be the last one.
    TimerRef keepAlive;
    std::function<void(Timer&)> released;
    RunLoop* loop = loop_;
    // A null loop_ means the loop's destructor already detached the timer, so there is no table
    // entry to remove.
    if (loop == nullptr) {
        valid_.store(false, std::memory_order_release);
        released = std::move(block_);
        return;
    }
    std::lock_guard lock(loop->mutex_);
    // A second invalidate, or one after the loop found the timer finished, does nothing.
    if (!valid_.load(std::memory_order_relaxed)) return;
    valid_.store(false, std::memory_order_release);
    // The table key is (due_, sequence_), so the entry is found by those. scheduled_ is false
    // while runTimer holds the timer out of the table; its finish step then sees valid_ false and
    // does not re-arm.
    if (scheduled_) {
        auto it = loop->timers_.find(RunLoop::Key{due_, sequence_});
        if (it != loop->timers_.end()) {
            keepAlive = std::move(it->second);
            loop->timers_.erase(it);
        }
        scheduled_ = false;
    }
    // Empty while the block runs: the loop drops it when the block returns.
    released = std::move(block_);
    // `released` and `keepAlive` go after the lock: the captures' destructors may use the loop.
}

// ---- RunLoop ----

RunLoop::RunLoop(Clock& clock)
    : clock_(clock),
      virtualClock_(dynamic_cast<VirtualClock*>(&clock)),
      thread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    // Suspended tasks first: their awaiters withdraw from channels, completions and timers,
    // so nothing resumes a destroyed frame afterwards.
    for (;;) {
        // Frames are taken out one at a time under the lock and destroyed without it, since a
        // frame's destructors may call back into this loop.
        void* frame = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) break;
            auto it = tasks_.begin();
            frame = *it;
            tasks_.erase(it);
        }
        std::coroutine_handle<>::from_address(frame).destroy();
    }
    // Then everything still queued, without running it. Releasing a block may queue
    // another (a dropped promise reports itself), so repeat until nothing is left.
    for (;;) {
        // Each pass moves the queue and the timers' blocks into these locals. They are destroyed
        // at the end of the pass, outside the lock, and whatever their destructors queue is caught
        // by the next pass.
        std::deque<Queued> queue;
        std::vector<std::function<void(Timer&)>> blocks;
        std::vector<TimerRef> timers;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty() && timers_.empty()) break;
            queue.swap(queue_);
            for (auto& [key, timer] : timers_) {
                // Detaching the timer makes a later invalidate or setTolerance through a surviving
                // TimerRef leave this loop alone.
                timer->loop_ = nullptr;
                timer->scheduled_ = false;
                timer->valid_.store(false, std::memory_order_release);
                blocks.push_back(std::move(timer->block_));
                timers.push_back(std::move(timer));
            }
            timers_.clear();
        }
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    // Clears the main pointer only if it still names this loop.
    if (g_mainLoop == this) g_mainLoop = nullptr;
}

TimerRef RunLoop::scheduleTimer(Duration interval, bool repeats, std::function<void(Timer&)> block) {
    const Duration period = clampInterval(interval);
    // A Duration period is whole nanoseconds, so the fractional part is 0.
    return addTimer(period, period.count(), 0.0, repeats, std::move(block));
}

TimerRef RunLoop::scheduleTimer(double seconds, bool repeats, std::function<void(Timer&)> block) {
    // NaN or infinity is refused before clamping, because clamp would not bound it.
    if (!std::isfinite(seconds)) {
        throw std::invalid_argument("RunLoop::scheduleTimer: the interval is not a finite number of seconds");
    }
    // Converts to nanoseconds within the allowed range. The integer part and the remainder feed
    // dueAt, and the rounded value is only the nominal interval.
    const double nanoseconds = std::clamp(seconds * 1e9, static_cast<double>(kMinimumInterval.count()),
                                          static_cast<double>(kMaximumInterval.count()));
    const double whole = std::floor(nanoseconds);
    const Duration interval{static_cast<std::int64_t>(std::llround(nanoseconds))};
    return addTimer(interval, static_cast<std::int64_t>(whole), nanoseconds - whole, repeats,
                    std::move(block));
}

TimerRef RunLoop::addTimer(Duration interval, std::int64_t periodWhole, double periodFraction, bool repeats,
                           std::function<void(Timer&)> block) {
    if (!block) throw std::invalid_argument("RunLoop::scheduleTimer: empty block");
    // The timer is built before the lock is taken, so only the scheduling fields are set under it.
    TimerRef timer(new Timer(this, interval, periodWhole, periodFraction, repeats, std::move(block)));
    std::lock_guard lock(mutex_);
    timer->anchor_ = clock_.now();
    timer->index_ = 1;
    // The first due time is one period after scheduling, at index 1 of the grid.
    timer->due_ = timer->dueAt(1);
    // The sequence counter is shared with async, so items with equal due times run in the order
    // they were added, whether blocks or timers.
    timer->sequence_ = ++sequence_;
    timer->scheduled_ = true;
    timers_.emplace(Key{timer->due_, timer->sequence_}, timer);
    ++changes_;
    notifyLocked();
    return timer;
}

void RunLoop::async(std::function<void()> block) {
    if (!block) throw std::invalid_argument("RunLoop::async: empty block");
    std::lock_guard lock(mutex_);
    // A block is stamped with the current time as its due time, which places it against timers in
    // runOne.
    queue_.push_back(Queued{std::move(block), clock_.now(), ++sequence_});
    ++changes_;
    // Notified under the lock: once the loop has seen the block it may be destroyed.
    notifyLocked();
}

bool RunLoop::runOne(TimePoint limit, bool advanceClock) {
    std::unique_lock lock(mutex_);
    // Returns false only when no block is queued and no timer is due by limit.
    const bool timerDue = !timers_.empty() && timers_.begin()->first.due <= limit;
    // A queued block is always due (it was due when it was queued, whatever the clock says
    // now); a timer goes first when it became due earlier.
    const bool takeTimer =
        timerDue &&
        (queue_.empty() || timers_.begin()->first < Key{queue_.front().due, queue_.front().sequence});
    if (takeTimer) {
        auto it = timers_.begin();
        TimerRef timer = std::move(it->second);
        timers_.erase(it);
        timer->scheduled_ = false;
        // With a virtual clock the clock jumps to the timer's due time first, so its block sees
        // now() equal to the due time.
        if (advanceClock && virtualClock_ != nullptr) virtualClock_->advanceTo(timer->due_);
        runTimer(lock, std::move(timer));
        return true;
    }
    if (queue_.empty()) return false;
    std::function<void()> block = std::move(queue_.front().block);
    queue_.pop_front();
    // The block runs unlocked, so it may queue blocks or schedule timers. If it throws, the
    // exception reaches the caller of runOne, and the block is already gone from the queue.
    lock.unlock();
    // itemsRun_ counts both blocks and timer firings.
    itemsRun_.fetch_add(1, std::memory_order_relaxed);
    block();
    return true;
}

void RunLoop::runTimer(std::unique_lock<std::mutex>& lock, TimerRef timer) {
    // With block_ moved out, an invalidate during the run releases nothing; finish either puts the
    // block back or drops it.
    std::function<void(Timer&)> block = std::move(timer->block_);
    lock.unlock();
    itemsRun_.fetch_add(1, std::memory_order_relaxed);

    // Whether the block returns or throws, the timer is put back (repeating and still
    // valid) or finished; the block is released after the lock is let go.
    auto finish = [&] {
        std::unique_lock relock(mutex_);
        // Re-arms only a repeating timer that is still valid and still attached to this loop.
        if (timer->repeats_ && timer->valid_.load(std::memory_order_relaxed) && timer->loop_ == this) {
            timer->block_ = std::move(block);
            rearmLocked(timer);
        } else {
            timer->valid_.store(false, std::memory_order_release);
        }
        relock.unlock();
        block = nullptr;
    };
    try {
        block(*timer);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void RunLoop::rearmLocked(const TimerRef& ref) {
    Timer& timer = *ref;
    const TimePoint now = clock_.now();
    // Traced with period 10, anchor 0, index 1 and now 37: next 2 is due at 20, which is already
    // past. The estimate 37/10 gives 3, whose due time 30 is still past, so the loop steps to 4,
    // due at 40. The missed 20 and 30 are skipped.
    std::int64_t next = timer.index_ + 1;
    if (timer.dueAt(next) <= now) {
        // It ran late and missed due times: skip to the first one after now, on the grid.
        const double period = static_cast<double>(timer.periodWhole_) + timer.periodFraction_;
        next = std::max(
            next, static_cast<std::int64_t>(static_cast<double>((now - timer.anchor_).count()) / period));
        while (timer.dueAt(next) <= now) ++next;
    }
    timer.index_ = next;
    timer.due_ = timer.dueAt(next);
    // A fresh sequence orders the re-armed timer after anything already queued for the same due
    // time.
    timer.sequence_ = ++sequence_;
    timer.scheduled_ = true;
    timers_.emplace(Key{timer.due_, timer.sequence_}, ref);
}

void RunLoop::requireVirtualClock(const char* what) const {
    if (virtualClock_ == nullptr) {
        throw std::logic_error(std::string("RunLoop::") + what +
                               " needs a virtual clock; a real clock uses run()");
    }
}

void RunLoop::runUntil(TimePoint t) {
    requireVirtualClock("runUntil");
    // The limit is never before now, so the virtual clock never moves back. The clock ends at the
    // limit even when nothing was due.
    const TimePoint limit = std::max(t, now());
    while (runOne(limit, true)) {
    }
    virtualClock_->advanceTo(limit);
}

void RunLoop::runUntilIdle() {
    // The limit is fixed on entry: on a real clock a busy repeating timer could otherwise
    // stay due forever.
    const TimePoint limit = now();
    // Runs only what is due by the entry time, and never advances a virtual clock.
    while (runOne(limit, false)) {
    }
}

void RunLoop::waitForWork(std::unique_lock<std::mutex>& lock) {
    // A real clock with watches sleeps in ppoll. Otherwise the loop waits until changes_ moves
    // from its value here, bounded by nextWakeLocked only on a real clock, since a virtual clock
    // moves only when the loop moves it.
    if (virtualClock_ == nullptr && !watches_.empty()) {
        pollDescriptors(lock);
        return;
    }
    const std::uint64_t seen = changes_;
    auto changed = [&] { return changes_ != seen; };
    if (virtualClock_ == nullptr && !timers_.empty()) {
        wake_.wait_until(lock, *nextWakeLocked(), changed);
    } else {
        wake_.wait(lock, changed);
    }
}

void RunLoop::pollDescriptors(std::unique_lock<std::mutex>& lock) {
    std::vector<pollfd> fds;
    fds.reserve(watches_.size() + 1);
    for (const auto& w : watches_) fds.push_back(pollfd{w.fd, POLLIN, 0});
    // The last slot is the wake eventfd.
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    timespec timeout{};
    const bool timed = !timers_.empty();
    if (timed) {
        // A wake time already past becomes a zero timeout, so ppoll returns at once.
        const Duration left = std::max(Duration{0}, *nextWakeLocked() - clock_.now());
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    // Whatever changes from here on writes to the wake descriptor, so ppoll returns at once.
    polling_ = true;
    lock.unlock();
    const int ready = ::ppoll(fds.data(), fds.size(), timed ? &timeout : nullptr, nullptr);
    lock.lock();
    polling_ = false;
    if (ready <= 0) return;  // the timer is due, or a signal came in
    if (fds.back().revents != 0) {
        // Reading the nonblocking eventfd resets its counter, so the next ppoll can block again.
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd_, &count, sizeof count);
    }
    for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const std::uint64_t id = watches_[i].id;
        // The handler is looked up by id only when the block runs, so a watch removed meanwhile
        // calls nothing. The shared_ptr copy keeps the handler alive even if it unwatches itself.
        queue_.push_back(Queued{[this, id] {
                                    std::shared_ptr<std::function<void()>> readable;
                                    {
                                        std::lock_guard inner(mutex_);
                                        for (const auto& w : watches_)
                                            if (w.id == id) readable = w.readable;
                                    }
                                    if (readable) (*readable)();
                                },
                                clock_.now(), ++sequence_});
        ++changes_;
    }
}

bool RunLoop::prepareToWait() {
    std::vector<std::shared_ptr<std::function<bool()>>> hooks;
    {
        std::lock_guard lock(mutex_);
        // A virtual-clock loop never runs beforeWait hooks.
        if (virtualClock_ != nullptr) return false;
        for (const auto& w : watches_)
            if (w.beforeWait) hooks.push_back(w.beforeWait);
    }
    bool didSomething = false;
    // Every hook is called, because the call stands left of ||. The result is true if any hook did
    // something.
    for (const auto& hook : hooks) didSomething = (*hook)() || didSomething;
    return didSomething;
}

std::uint64_t RunLoop::watchDescriptor(int fd, std::function<void()> readable,
                                       std::function<bool()> beforeWait) {
    if (!readable) throw std::invalid_argument("RunLoop::watchDescriptor: empty block");
    std::lock_guard lock(mutex_);
    // The eventfd is created on the first watch and closed by the destructor.
    if (wakeFd_ < 0) {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) throw std::runtime_error("RunLoop::watchDescriptor: no event descriptor");
    }
    // Watch ids start at 1 and are never reused.
    const std::uint64_t id = ++nextWatch_;
    watches_.push_back(
        Watch{id, fd, std::make_shared<std::function<void()>>(std::move(readable)),
              beforeWait ? std::make_shared<std::function<bool()>>(std::move(beforeWait)) : nullptr});
    ++changes_;
    notifyLocked();
    return id;
}

void RunLoop::unwatchDescriptor(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(watches_, [id](const Watch& w) { return w.id == id; });
    ++changes_;
    notifyLocked();
}

// The caller holds mutex_. The eventfd is written only while a ppoll is in progress.
void RunLoop::notifyLocked() {
    wake_.notify_all();
    if (polling_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    }
}

void RunLoop::runUntilCondition(const std::function<bool()>& done) {
    while (!done()) {
        // Uses runOne without advancing the clock. On a virtual clock only blocks and already-due
        // timers run here, and waiting lasts until another thread changes something.
        if (runOne(now(), false)) continue;
        if (prepareToWait()) continue;
        std::unique_lock lock(mutex_);
        // wakeRequested_ set by wake() ends one wait, so done is checked again.
        if (!queue_.empty() || wakeRequested_) {
            wakeRequested_ = false;
            continue;
        }
        waitForWork(lock);
        wakeRequested_ = false;
    }
}

void RunLoop::wake() {
    std::lock_guard lock(mutex_);
    wakeRequested_ = true;
    ++changes_;
    notifyLocked();
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // The stop flag is consumed, so a stop before run makes run return at once and a later
            // run starts fresh.
            if (stopped_) {
                stopped_ = false;
                return;
            }
        }
        // A virtual clock jumps to whatever is due next; a real one takes what is due now.
        const bool ran = virtualClock_ != nullptr ? runOne(TimePoint::max(), true) : runOne(now(), false);
        if (ran || prepareToWait()) continue;
        std::unique_lock lock(mutex_);
        // Checked again under the lock, the same lock under which waitForWork takes its changes_
        // snapshot, so work added after runOne gave up is not slept through.
        if (stopped_ || !queue_.empty()) continue;
        if (!timers_.empty() && (virtualClock_ != nullptr || timers_.begin()->first.due <= clock_.now()))
            continue;
        waitForWork(lock);
    }
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    ++changes_;
    notifyLocked();
}

std::optional<TimePoint> RunLoop::nextTimerDue() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.due;
}

std::optional<TimePoint> RunLoop::nextWake() const {
    std::lock_guard lock(mutex_);
    return nextWakeLocked();
}

std::optional<TimePoint> RunLoop::nextWakeLocked() const {
    // Traced with timers due at 10 (tolerance 5), 13 (tolerance 0) and 20: the first sets latest
    // to 15. 13 is within it, so the wake becomes 13 and latest drops to 13. 20 is beyond it and
    // stops the scan, so one wake at 13 serves both timers.
    if (timers_.empty()) return std::nullopt;
    // The timers in due order, as long as each is due before the earliest time by which one
    // of those before it must run; the last of them sets the wake-up.
    TimePoint latest = TimePoint::max();
    TimePoint wake = timers_.begin()->first.due;
    for (const auto& [key, timer] : timers_) {
        if (key.due > latest) break;
        wake = key.due;
        latest = std::min(latest, key.due + timer->tolerance());
    }
    return wake;
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    // Counts queued blocks and scheduled timers, not watches or adopted tasks.
    return queue_.size() + timers_.size();
}

void RunLoop::adoptTask(std::coroutine_handle<> frame) {
    std::lock_guard lock(mutex_);
    // Frames are kept by address. Any still here when the loop is destroyed are destroyed by it.
    tasks_.insert(frame.address());
}

void RunLoop::releaseTask(std::coroutine_handle<> frame) {
    std::lock_guard lock(mutex_);
    tasks_.erase(frame.address());
}

RunLoop& RunLoop::main() {
    if (g_mainLoop == nullptr) throw std::logic_error("RunLoop::main: no main loop is installed");
    return *g_mainLoop;
}

RunLoop* RunLoop::mainIfInstalled() { return g_mainLoop; }

// Replaces any installed loop, without a lock.
void RunLoop::installMain(RunLoop* loop) { g_mainLoop = loop; }

}  // namespace platform
