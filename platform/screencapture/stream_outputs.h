#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "platform/screencapture/stream.h"

namespace platform {

// The outputs a capture stream hands its samples to, each called on its own serial queue,
// and how many samples were handed to a queue and not delivered yet. A copy shares that
// count, so that a delivery made from another queue counts too.
class StreamOutputs {
public:
    struct Output {
        std::shared_ptr<StreamOutput> output;
        StreamOutputType type;
        std::shared_ptr<SerialQueue> queue;
        bool takesIdle = true;  // the output's own answer, asked by add()
    };

    void add(Output output);
    int inFlight() const { return inFlight_->load(); }
    // The first screen output, or null.
    const Output* firstScreen() const;
    // Hands the sample to every screen output but the first `skip` of them, each on its queue.
    void deliver(const std::weak_ptr<Stream>& stream, const SampleBufferRef& sample,
                 std::size_t skip = 0) const;
    // Makes an idle sample of that display time and hands it to the screen outputs that take
    // idle samples; makes nothing when none does.
    void deliverIdle(const std::weak_ptr<Stream>& stream, double displayTime) const;
    // A delivery the caller makes itself counts from now until it calls `delivered`.
    void handing() const { inFlight_->fetch_add(1); }
    void delivered() const { inFlight_->fetch_sub(1); }
    // Done once every queue has delivered what was handed to it before.
    Future<void> drained() const;
    // Tells the delegate that the stream stopped with this error, on the first output's queue
    // (the main loop without outputs).
    void reportStop(const std::weak_ptr<Stream>& stream, std::shared_ptr<StreamDelegate> delegate,
                    std::exception_ptr error) const;

private:
    void handTo(const Output& output, const std::weak_ptr<Stream>& stream,
                const SampleBufferRef& sample) const;

    std::vector<Output> outputs_;
    std::size_t idleTakers_ = 0;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace platform
