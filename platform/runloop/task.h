#pragma once

#include <concepts>
#include <coroutine>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

#include "platform/base/clock.h"
#include "platform/runloop/completion.h"
#include "platform/runloop/resumption.h"
#include "platform/runloop/run_loop.h"

namespace platform {

template <class T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;  // the coroutine awaiting this one

    std::suspend_always initial_suspend() const noexcept { return {}; }

    // A finished task goes straight on with its awaiter, in the same loop item.
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) const noexcept {
            auto next = self.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::variant<std::monostate, T, std::exception_ptr> result;

    Task<T> get_return_object() noexcept;
    template <class U = T>
    requires std::convertible_to<U&&, T>
    void return_value(U&& value) { result.template emplace<1>(std::forward<U>(value)); }
    void unhandled_exception() noexcept { result.template emplace<2>(std::current_exception()); }

    T take() {
        if (result.index() == 2) {
            auto error = std::get<2>(result);
            result.template emplace<0>();
            std::rethrow_exception(error);
        }
        if (result.index() != 1) throw std::logic_error("Task: its result was already taken");
        T value = std::move(std::get<1>(result));
        result.template emplace<0>();
        return value;
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    std::exception_ptr error;
    bool taken = false;

    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    void take() {
        if (taken) throw std::logic_error("Task: its result was already taken");
        taken = true;
        if (error) std::rethrow_exception(std::exchange(error, nullptr));
    }
};

}  // namespace detail

// A coroutine bound to the main loop. It is lazy: nothing runs until it is awaited by
// another task (`co_await child()` starts it and continues when it finishes, with its
// value or its exception, in the same loop item) or handed to spawn(). The Task owns its
// frame. After every co_await of a platform awaitable (a Future, Channel::next,
// sleepFor, yieldToMain, onBackground) the task goes on on the main loop, as a new item.
//
// A lambda coroutine keeps its captures in the lambda object, not in the frame: keep the
// lambda alive while its task runs, or pass what the task needs as parameters (those are
// copied into the frame).
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(frame_); }
    bool done() const { return frame_ && frame_.done(); }

    class Awaiter {
    public:
        explicit Awaiter(Handle frame) : frame_(frame) {}
        bool await_ready() const noexcept { return !frame_ || frame_.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) {
            if (frame_.promise().continuation) throw std::logic_error("Task: awaited twice");
            frame_.promise().continuation = awaiting;
            return frame_;
        }
        T await_resume() {
            if (!frame_) throw std::logic_error("co_await on an empty Task");
            return frame_.promise().take();
        }

    private:
        Handle frame_;
    };

    Awaiter operator co_await() & noexcept { return Awaiter{frame_}; }
    Awaiter operator co_await() && noexcept { return Awaiter{frame_}; }

private:
    friend promise_type;
    explicit Task(Handle frame) : frame_(frame) {}
    void reset() {
        if (frame_) std::exchange(frame_, {}).destroy();
    }

    Handle frame_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}
}  // namespace detail

// Starts a task from a block on the main queue of RunLoop::main(); it never starts before
// spawn returns. The frame destroys itself when the task ends. An exception that escapes
// the task is reported on standard error and goes no further. Tasks still suspended when
// their loop is destroyed are destroyed with it. Safe from any thread once a main loop is
// installed (std::logic_error otherwise); an empty task is refused (std::invalid_argument).
void spawn(Task<void> task);

// `co_await sleepFor(d)` resumes from a one-shot timer on the main loop, `d` from now
// (at least 0.1 ms).
class SleepAwaiter {
public:
    explicit SleepAwaiter(Duration delay) : delay_(delay) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        if (timer_) timer_->invalidate();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        timer_ = RunLoop::main().scheduleTimer(delay_, false, [handle](Timer&) { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Duration delay_;
    TimerRef timer_;
};

inline SleepAwaiter sleepFor(Duration delay) { return SleepAwaiter{delay}; }

// `co_await yieldToMain()` lets everything already queued run first and resumes from a
// block on the main queue.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { detail::Resumption::onMain(handle).post(); }
    void await_resume() const noexcept {}
};

inline YieldAwaiter yieldToMain() { return {}; }

}  // namespace platform
