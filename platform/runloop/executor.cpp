#include "platform/runloop/executor.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/threading_mode.h"
#include "platform/runloop/uncaught.h"

namespace platform {

namespace {

constexpr const char* kUncaught = "platform::runInBackground: a job ended with an uncaught exception";

void runReporting(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        detail::reportUncaught(kUncaught, std::current_exception());
    }
}

// The RealThreads pool: started on the first job, stopped (its jobs finished, its threads
// joined) when the mode goes back to Virtual or the program ends.
class BackgroundPool {
public:
    ~BackgroundPool() { shutdown(); }

    void submit(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (workers_.empty()) {
            const std::uint64_t generation = generation_;
            for (unsigned i = 0; i < backgroundThreadCount(); ++i) {
                workers_.emplace_back([this, generation] { work(generation); });
            }
        }
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }

    void shutdown() {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            for (const auto& worker : workers_) {
                if (worker.get_id() == std::this_thread::get_id()) {
                    throw std::logic_error("the background pool cannot be stopped from one of its own jobs");
                }
            }
            // Workers started from now on (a job may hand in another) belong to the next
            // generation and stay.
            stopBefore_ = ++generation_;
            workers.swap(workers_);
            ready_.notify_all();
        }
        for (auto& worker : workers) worker.join();
    }

private:
    void work(std::uint64_t generation) {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return generation < stopBefore_ || !jobs_.empty(); });
            // Stopping finishes what was handed in first.
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            runReporting(job);
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::uint64_t generation_ = 0;
    std::uint64_t stopBefore_ = 0;  // workers of an earlier generation leave once idle
};

BackgroundPool& pool() {
    static BackgroundPool instance;
    return instance;
}

}  // namespace

unsigned backgroundThreadCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

void runInBackground(std::function<void()> job) {
    if (!job) throw std::invalid_argument("runInBackground: empty job");
    if (threadingMode() == ThreadingMode::RealThreads) {
        pool().submit(std::move(job));
    } else {
        RunLoop::main().async([job = std::move(job)] { runReporting(job); });
    }
}

namespace detail {
void shutdownBackgroundPool() { pool().shutdown(); }
}  // namespace detail

}  // namespace platform
