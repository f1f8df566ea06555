#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/runloop/threading_mode.h"

namespace platform {

// A queue whose blocks run one at a time, in the order they were queued. Created in
// Virtual mode its blocks are items of the main run loop; created in RealThreads mode it
// has a worker thread of its own. async() is safe from any thread. Destroying the queue
// runs what is still queued and joins the worker. An exception escaping a block is
// reported on standard error and the queue goes on.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    const std::string& label() const { return label_; }
    ThreadingMode mode() const { return mode_; }
    // An empty block is refused with std::invalid_argument.
    void async(std::function<void()> block);

private:
    struct Worker;

    std::string label_;
    ThreadingMode mode_;
    std::shared_ptr<Worker> worker_;  // RealThreads only
};

}  // namespace platform
