/*
 * Keeps the process-wide threading mode in one atomic; setting Virtual also shuts down the
 * background pool, so background work stops using real threads.
 */
#include "platform/runloop/threading_mode.h"

#include <atomic>

#include "platform/runloop/executor.h"

namespace platform {

namespace {
std::atomic<ThreadingMode> g_mode{ThreadingMode::Virtual};
}  // namespace

ThreadingMode threadingMode() { return g_mode.load(std::memory_order_acquire); }

void setThreadingMode(ThreadingMode mode) {
    g_mode.store(mode, std::memory_order_release);
    if (mode == ThreadingMode::Virtual) detail::shutdownBackgroundPool();
}

}  // namespace platform
