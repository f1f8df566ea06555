#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

#include "platform/runloop/run_loop.h"

namespace vantorel {

// Lets tasks on the main thread through one at a time, in the order they arrived.
// `auto turn = co_await gate.enter();` goes on at once while the gate is free (without
// leaving the current loop item); otherwise it waits until the tasks before it have let
// go of their turn, and then goes on from a main-queue block. The turn is let go when
// the Turn object goes away, also when its task is destroyed. Main thread only.
class RequestGate {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool gone = false;  // its frame was destroyed before it could go on
    };

public:
    RequestGate() = default;
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    class Turn {
    public:
        Turn() = default;
        explicit Turn(RequestGate* gate) : gate_(gate) {}
        Turn(Turn&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (gate_ != nullptr) gate_->release();
        }

    private:
        RequestGate* gate_ = nullptr;
    };

    class Awaiter {
    public:
        explicit Awaiter(RequestGate& gate) : gate_(gate) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (!waiter_) return;
            if (waiter_->granted && !resumed_) {
                // Its turn came but the frame went away first: pass the turn on.
                waiter_->gone = true;
                gate_.release();
            } else if (!waiter_->granted) {
                std::erase(gate_.waiting_, waiter_);
            }
        }

        bool await_ready() {
            if (gate_.held_) return false;
            gate_.held_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) {
            waiter_ = std::make_shared<Waiter>(Waiter{handle});
            gate_.waiting_.push_back(waiter_);
        }
        Turn await_resume() {
            resumed_ = true;
            return Turn{&gate_};
        }

    private:
        RequestGate& gate_;
        std::shared_ptr<Waiter> waiter_;
        bool resumed_ = false;
    };

    Awaiter enter() { return Awaiter{*this}; }
    bool isHeld() const { return held_; }

private:
    void release() {
        if (waiting_.empty()) {
            held_ = false;
            return;
        }
        // The turn passes straight to the next waiter, so nobody can slip in between.
        std::shared_ptr<Waiter> next = waiting_.front();
        waiting_.pop_front();
        next->granted = true;
        platform::RunLoop::main().async([next] {
            if (!next->gone) next->handle.resume();
        });
    }

    bool held_ = false;
    std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace vantorel
