#include "platform/runloop/task.h"

#include <memory>

#include "platform/runloop/uncaught.h"

namespace platform {

namespace {

void reportUncaught(std::exception_ptr error) noexcept {
    detail::reportUncaught("platform::spawn: a task ended with an uncaught exception", error);
}

// The root of a spawned task: it owns itself (destroyed at its end) and is registered
// with its loop meanwhile, so that the loop can destroy it if it goes away first.
struct Detached {
    struct promise_type {
        RunLoop* loop = nullptr;

        Detached get_return_object() noexcept {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { reportUncaught(std::current_exception()); }
        ~promise_type() {
            if (loop != nullptr) loop->releaseTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };
    std::coroutine_handle<promise_type> frame;
};

Detached runDetached(Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

// Owns the root frame until the queued block starts it; a block dropped unrun (its loop
// went away) destroys the frame and with it the task.
struct Starter {
    std::coroutine_handle<Detached::promise_type> frame;

    explicit Starter(std::coroutine_handle<Detached::promise_type> f) : frame(f) {}
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;
    ~Starter() {
        if (frame) frame.destroy();
    }
    void start(RunLoop& loop) {
        auto root = std::exchange(frame, {});
        root.promise().loop = &loop;
        loop.adoptTask(root);
        root.resume();
    }
};

}  // namespace

void spawn(Task<void> task) {
    if (!task.valid()) throw std::invalid_argument("spawn: empty task");
    RunLoop& loop = RunLoop::main();
    auto starter = std::make_shared<Starter>(runDetached(std::move(task)).frame);
    loop.async([starter, &loop] { starter->start(loop); });
}

}  // namespace platform
