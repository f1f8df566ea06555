#pragma once

#include <coroutine>

#include "platform/runloop/run_loop.h"

namespace platform::detail {

// Where a suspended coroutine continues: a block on the loop that was the main loop when
// it suspended. Platform awaitables resume through this, so a coroutine always goes on on
// the main loop's thread, as a loop item of its own, whichever thread finished the work.
struct Resumption {
    std::coroutine_handle<> handle;
    RunLoop* loop = nullptr;

    static Resumption onMain(std::coroutine_handle<> handle) { return Resumption{handle, &RunLoop::main()}; }
    void post() const {
        loop->async([frame = handle] { frame.resume(); });
    }
};

}  // namespace platform::detail
