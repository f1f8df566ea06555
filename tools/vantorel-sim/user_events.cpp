/*
 * Keeps each pending user action in a map under a rising id, together with the timer that will run
 * it. The timer's callback captures only the id, so a fired or stale id finds no entry and does
 * nothing. rescheduleAll arms every entry again from its stored due time.
 */
#include "tools/vantorel-sim/user_events.h"

#include <algorithm>

namespace vantorel::sim {

UserEvents::~UserEvents() {
    for (auto& [id, p] : pending_)
        if (p.timer) p.timer->invalidate();
}

void UserEvents::at(platform::TimePoint due, std::function<void()> action) {
    const std::uint64_t id = nextId_++;
    auto& p = pending_[id];
    p.due = due;
    p.action = std::move(action);
    arm(id, p);
}

void UserEvents::arm(std::uint64_t id, Pending& p) {
    platform::RunLoop& loop = platform::RunLoop::main();
    // A due time that has already passed is clamped to a zero wait.
    const platform::Duration wait = std::max(platform::Duration{0}, p.due - loop.now());
    p.timer = loop.scheduleTimer(wait, false, [this, id](platform::Timer&) { fire(id); });
}

// The action is moved out and its entry erased before it runs, so an action that calls
// rescheduleAll does not arm itself again.
void UserEvents::fire(std::uint64_t id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    std::function<void()> action = std::move(it->second.action);
    pending_.erase(it);
    action();
}

void UserEvents::rescheduleAll() {
    for (auto& [id, p] : pending_) arm(id, p);
}

}  // namespace vantorel::sim
