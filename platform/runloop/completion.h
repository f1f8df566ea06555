#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/runloop/resumption.h"

namespace platform {

// What an awaiting coroutine gets when every Promise of its completion was dropped
// without a result: it resumes (on the main loop) with this exception instead of
// waiting for ever.
class BrokenPromise : public std::runtime_error {
public:
    BrokenPromise() : std::runtime_error("the promise was dropped without a result") {}
};

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The result of one piece of work that completes elsewhere, and the coroutine waiting
// for it. Guarded by its mutex: the producing side may be on any thread.
template <class T>
struct CompletionState {
    std::mutex mutex;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool resolved = false;
    bool awaited = false;
    std::optional<Resumption> waiter;

    // The first result wins; later ones are refused.
    bool resolve(std::optional<Stored<T>> result, std::exception_ptr failure) {
        std::lock_guard lock(mutex);
        if (resolved) return false;
        resolved = true;
        value = std::move(result);
        error = std::move(failure);
        if (waiter) {
            waiter->post();
            waiter.reset();
        }
        return true;
    }
};

}  // namespace detail

template <class T>
struct Completion;
template <class T>
Completion<T> makeCompletion();

// The producing side of a completion. Fulfil or fail it from any thread; the first result
// wins and later ones are refused (the call returns false). Copies share one result; when
// the last copy goes away unresolved, the completion fails with BrokenPromise.
template <class T>
class Promise {
public:
    bool fulfill(detail::Stored<T> value) requires(!std::is_void_v<T>) {
        return state().resolve(std::move(value), nullptr);
    }
    bool fulfill() requires std::is_void_v<T> { return state().resolve(std::monostate{}, nullptr); }
    // An empty exception_ptr is refused with std::invalid_argument (the promise stays open).
    bool fail(std::exception_ptr error) {
        if (!error) throw std::invalid_argument("Promise::fail: empty exception");
        return state().resolve(std::nullopt, std::move(error));
    }
    bool isResolved() const {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        return s.resolved;
    }

private:
    friend Completion<T> makeCompletion<T>();
    using State = detail::CompletionState<T>;

    struct Producer {
        std::shared_ptr<State> state;
        ~Producer() {
            if (state) state->resolve(std::nullopt, std::make_exception_ptr(BrokenPromise{}));
        }
    };

    explicit Promise(std::shared_ptr<State> state) : producer_(std::make_shared<Producer>()) {
        producer_->state = std::move(state);
    }

    State& state() const {
        if (!producer_) throw std::logic_error("Promise: used after it was moved from");
        return *producer_->state;
    }

    std::shared_ptr<Producer> producer_;
};

// The awaiting side: `co_await future` (once) suspends until the promise is resolved and
// then resumes on the main loop, as a loop item of its own, with the value or the exception.
// Even a future that is already resolved hops through the main queue.
template <class T>
class Future {
public:
    Future() = default;
    Future(Future&&) noexcept = default;
    Future& operator=(Future&&) noexcept = default;
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;

    bool valid() const { return state_ != nullptr; }
    bool isReady() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->resolved;
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        // A frame destroyed while it waits withdraws, so a later result resumes nothing.
        ~Awaiter() {
            if (!waiting_) return;
            std::lock_guard lock(state_->mutex);
            if (state_->waiter && state_->waiter->handle == handle_) state_->waiter.reset();
        }

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            if (!state_) throw std::logic_error("co_await on an empty Future");
            const auto resumption = detail::Resumption::onMain(handle);
            std::lock_guard lock(state_->mutex);
            if (state_->awaited) throw std::logic_error("a Future can be awaited only once");
            state_->awaited = true;
            if (state_->resolved) {
                resumption.post();
                return;
            }
            state_->waiter = resumption;
            handle_ = handle;
            waiting_ = true;
        }
        T await_resume() {
            waiting_ = false;
            std::unique_lock lock(state_->mutex);
            if (state_->error) {
                // Taken out, so the exception lives and dies on the loop's thread whichever
                // thread lets go of the state last.
                auto error = std::exchange(state_->error, nullptr);
                lock.unlock();
                std::rethrow_exception(error);
            }
            if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
        }

    private:
        std::shared_ptr<detail::CompletionState<T>> state_;
        std::coroutine_handle<> handle_;
        bool waiting_ = false;
    };

    Awaiter operator co_await() const& { return Awaiter{state_}; }
    Awaiter operator co_await() && { return Awaiter{std::move(state_)}; }

private:
    friend Completion<T> makeCompletion<T>();
    explicit Future(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::CompletionState<T>> state_;
};

// A promise and its future: `auto [promise, future] = makeCompletion<int>();`
template <class T>
struct Completion {
    Promise<T> promise;
    Future<T> future;
};

template <class T>
Completion<T> makeCompletion() {
    auto state = std::make_shared<detail::CompletionState<T>>();
    return Completion<T>{Promise<T>{state}, Future<T>{state}};
}

}  // namespace platform
