#pragma once

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"

namespace platform {

// A virtual clock and a run loop on it, installed as RunLoop::main() for as long as this
// object lives; the previous main loop comes back afterwards. The loop stays the main loop
// while it is torn down, so what its dropped work releases still finds it. For tests and
// tools that drive the loop themselves.
class VirtualMainLoop {
public:
    explicit VirtualMainLoop(TimePoint start = VirtualClock::kStart)
        : restore_{RunLoop::mainIfInstalled()}, clock_(start), loop_(clock_) {
        RunLoop::installMain(&loop_);
    }
    VirtualMainLoop(const VirtualMainLoop&) = delete;
    VirtualMainLoop& operator=(const VirtualMainLoop&) = delete;

    VirtualClock& clock() { return clock_; }
    RunLoop& loop() { return loop_; }

private:
    // Destroyed last, after the loop has uninstalled itself.
    struct Restore {
        RunLoop* previous;
        ~Restore() {
            if (RunLoop::mainIfInstalled() == nullptr) RunLoop::installMain(previous);
        }
    };

    Restore restore_;
    VirtualClock clock_;
    RunLoop loop_;
};

}  // namespace platform
