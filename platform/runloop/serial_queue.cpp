#include "platform/runloop/serial_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/uncaught.h"

namespace platform {

namespace {

void runReporting(const std::string& label, const std::function<void()>& block) {
    try {
        block();
    } catch (...) {
        detail::reportUncaught("SerialQueue \"" + label + "\": a block ended with an uncaught exception",
                               std::current_exception());
    }
}

}  // namespace

// The RealThreads side: a thread that takes the blocks in order until the queue closes
// and nothing is left.
struct SerialQueue::Worker {
    std::string label;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> blocks;
    bool closing = false;
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return closing || !blocks.empty(); });
            if (blocks.empty()) return;
            std::function<void()> block = std::move(blocks.front());
            blocks.pop_front();
            lock.unlock();
            runReporting(label, block);
            block = nullptr;
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), mode_(threadingMode()) {
    if (mode_ == ThreadingMode::RealThreads) {
        worker_ = std::make_shared<Worker>();
        worker_->label = label_;
        // The thread shares the worker, so that a queue destroyed by one of its own
        // blocks can let the thread finish on its own.
        worker_->thread = std::thread([worker = worker_] { worker->run(); });
    }
}

SerialQueue::~SerialQueue() {
    if (!worker_) return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->closing = true;
        worker_->ready.notify_all();
    }
    if (worker_->thread.get_id() == std::this_thread::get_id()) {
        worker_->thread.detach();
    } else {
        worker_->thread.join();
    }
}

void SerialQueue::async(std::function<void()> block) {
    if (!block) throw std::invalid_argument("SerialQueue::async: empty block");
    if (!worker_) {
        RunLoop::main().async([label = label_, block = std::move(block)] { runReporting(label, block); });
        return;
    }
    std::lock_guard lock(worker_->mutex);
    worker_->blocks.push_back(std::move(block));
    worker_->ready.notify_one();
}

}  // namespace platform
