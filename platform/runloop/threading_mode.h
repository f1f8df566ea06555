#pragma once

namespace platform {

// Where serial queues and background work run.
//   Virtual:     as items of the main run loop, in order, so that everything follows the
//                virtual clock deterministically (the default; every simulated run).
//   RealThreads: on threads of their own (each serial queue has a worker thread, background
//                work goes to a small pool), for the race tests that ThreadSanitizer watches.
enum class ThreadingMode { Virtual, RealThreads };

ThreadingMode threadingMode();
// A serial queue keeps the mode it was created in. Switching back to Virtual finishes the
// background work already handed to the pool and joins its threads; it must not be called
// from a background job (std::logic_error).
void setThreadingMode(ThreadingMode mode);

// Sets a mode for a scope and puts the previous one back.
class ScopedThreadingMode {
public:
    explicit ScopedThreadingMode(ThreadingMode mode) : previous_(threadingMode()) { setThreadingMode(mode); }
    ScopedThreadingMode(const ScopedThreadingMode&) = delete;
    ScopedThreadingMode& operator=(const ScopedThreadingMode&) = delete;
    ~ScopedThreadingMode() { setThreadingMode(previous_); }

private:
    ThreadingMode previous_;
};

}  // namespace platform
