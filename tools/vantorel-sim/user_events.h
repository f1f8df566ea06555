#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"

namespace vantorel::sim {

// The user's timed actions (the steps of a mouse motion, the release of a click), run as
// timers on the program's main loop so that they interleave with the program's own. The user
// is not part of the program's process: when the program restarts on a new loop, the actions
// still pending are scheduled again on it, at the same times.
class UserEvents {
public:
    UserEvents() = default;
    UserEvents(const UserEvents&) = delete;
    UserEvents& operator=(const UserEvents&) = delete;
    ~UserEvents();

    // Runs `action` on the main loop at `due` (at once-ish if that has passed).
    void at(platform::TimePoint due, std::function<void()> action);
    // Schedules every pending action on the main loop installed now.
    void rescheduleAll();
    std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        platform::TimePoint due;
        std::function<void()> action;
        platform::TimerRef timer;
    };
    void arm(std::uint64_t id, Pending& p);
    void fire(std::uint64_t id);

    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextId_ = 0;
};

}  // namespace vantorel::sim
