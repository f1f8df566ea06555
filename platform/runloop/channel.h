#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/runloop/resumption.h"

namespace platform {

// An unbounded, thread-safe stream of values with one end. Producers and the consumer
// share it (make() hands out a shared_ptr). yield() and finish() work from any thread;
// the consumer is a task on the main loop that loops over `co_await channel->next()`.
//
// next() delivers every value yielded before the end, then the end: std::nullopt for a
// normal finish, or the error of finish(error), thrown once; after that next() gives
// std::nullopt. The end happens once: later finishes and yields are ignored. The awaiting
// task resumes on the main loop (a main-queue hop), also when the value came from
// another thread. One consumer awaits at a time; a second concurrent next() is refused
// with std::logic_error.
template <class T>
class Channel : public std::enable_shared_from_this<Channel<T>> {
    struct Private {};

public:
    explicit Channel(Private) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    static std::shared_ptr<Channel> make() { return std::make_shared<Channel>(Private{}); }

    // False when the channel has already ended (the value is dropped).
    bool yield(T value) {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        if (waiter_ != nullptr) {
            waiter_->value_ = std::move(value);
            wakeLocked();
        } else {
            buffer_.push_back(std::move(value));
        }
        return true;
    }

    // Ends the stream; an empty exception_ptr is a normal end. False when it had ended.
    bool finish(std::exception_ptr error = nullptr) {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        ended_ = true;
        error_ = std::move(error);
        if (waiter_ != nullptr) deliverLocked(*waiter_);
        return true;
    }

    // Without waiting: the next buffered value; the error of an error end (thrown once);
    // std::nullopt when nothing is buffered (isFinished() tells whether more can come).
    std::optional<T> tryNext() {
        std::unique_lock lock(mutex_);
        if (!buffer_.empty()) {
            std::optional<T> value{std::move(buffer_.front())};
            buffer_.pop_front();
            return value;
        }
        if (error_) {
            auto error = std::exchange(error_, nullptr);
            lock.unlock();
            std::rethrow_exception(error);
        }
        return std::nullopt;
    }

    // Ended and drained: next() gives std::nullopt from now on.
    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return ended_ && buffer_.empty() && !error_;
    }
    std::size_t buffered() const {
        std::lock_guard lock(mutex_);
        return buffer_.size();
    }

    class NextAwaiter {
    public:
        explicit NextAwaiter(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
        NextAwaiter(const NextAwaiter&) = delete;
        NextAwaiter& operator=(const NextAwaiter&) = delete;
        // A frame destroyed while it waits withdraws from the channel.
        ~NextAwaiter() {
            std::lock_guard lock(channel_->mutex_);
            if (channel_->waiter_ == this) channel_->waiter_ = nullptr;
        }

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            resumption_ = detail::Resumption::onMain(handle);
            std::lock_guard lock(channel_->mutex_);
            if (channel_->waiter_ != nullptr) {
                throw std::logic_error("Channel: next() is already awaited by another consumer");
            }
            if (!channel_->buffer_.empty() || channel_->ended_) {
                channel_->deliverLocked(*this);
            } else {
                channel_->waiter_ = this;
            }
        }
        std::optional<T> await_resume() {
            if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
            return std::move(value_);
        }

    private:
        friend class Channel;
        std::shared_ptr<Channel> channel_;
        detail::Resumption resumption_;
        std::optional<T> value_;
        std::exception_ptr error_;
    };

    NextAwaiter next() { return NextAwaiter{this->shared_from_this()}; }

private:
    // Hands the waiter what comes next (a value, the error once, or the end) and queues
    // its resumption on the main loop. Values are handed over here, not when it resumes,
    // so what a waiter was woken for cannot be taken by tryNext meanwhile.
    void deliverLocked(NextAwaiter& waiter) {
        if (!buffer_.empty()) {
            waiter.value_ = std::move(buffer_.front());
            buffer_.pop_front();
        } else if (error_) {
            waiter.error_ = std::exchange(error_, nullptr);
        }
        waiter_ = &waiter;
        wakeLocked();
    }
    void wakeLocked() {
        NextAwaiter* waiter = std::exchange(waiter_, nullptr);
        waiter->resumption_.post();
    }

    mutable std::mutex mutex_;
    std::deque<T> buffer_;
    bool ended_ = false;
    std::exception_ptr error_;  // until it has been delivered
    NextAwaiter* waiter_ = nullptr;
};

}  // namespace platform
