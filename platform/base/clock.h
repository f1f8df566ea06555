#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace platform {

// Time is kept in whole nanoseconds since 1970. Intervals given in seconds are rounded to
// the nanosecond once; repeating timers compute every due time from their start, so a
// 1/45 s period does not drift.
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Duration>;

inline Duration fromSeconds(double seconds) {
    return Duration{static_cast<std::int64_t>(std::llround(seconds * 1e9))};
}
inline double toSeconds(Duration d) { return static_cast<double>(d.count()) / 1e9; }
inline double secondsSince1970(TimePoint t) { return toSeconds(t.time_since_epoch()); }

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    double secondsSince1970() const { return platform::secondsSince1970(now()); }
};

// The wall clock, for real desktops.
class RealClock final : public Clock {
public:
    TimePoint now() const override {
        return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
    }
};

// The simulated desktop's clock: it stands still until the run loop advances it.
class VirtualClock final : public Clock {
public:
    // 2026-01-01 00:00:00 UTC: a fixed start makes every run print the same times.
    static constexpr TimePoint kStart{std::chrono::seconds{1767225600}};

    explicit VirtualClock(TimePoint start = kStart)
        : now_(start.time_since_epoch().count()), start_(start) {}
    TimePoint now() const override { return TimePoint{Duration{now_.load(std::memory_order_acquire)}}; }
    TimePoint start() const { return start_; }
    // Only moves forward. Written by the loop's thread; other threads may read it.
    void advanceTo(TimePoint t) {
        const auto ns = t.time_since_epoch().count();
        if (ns > now_.load(std::memory_order_relaxed)) now_.store(ns, std::memory_order_release);
    }

private:
    std::atomic<std::int64_t> now_;
    TimePoint start_;
};

}  // namespace platform
