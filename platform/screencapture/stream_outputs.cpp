/*
 * Fans a stream's screen samples out to its outputs, each on its own serial queue, and counts
 * samples handed over but not yet run. handTo raises the shared counter before queuing, and the
 * queued block lowers it. drained queues one marker behind each queue's earlier work. Deliveries
 * hold the stream weakly, so a released stream gets no callbacks.
 */
#include "platform/screencapture/stream_outputs.h"

#include "platform/runloop/run_loop.h"

namespace platform {

void StreamOutputs::add(Output output) {
    // The output is asked once, here. idleTakers_ counts only screen outputs that answer yes,
    // which lets deliverIdle return early.
    output.takesIdle = output.output->takesIdleSamples();
    if (output.type == StreamOutputType::Screen && output.takesIdle) ++idleTakers_;
    outputs_.push_back(std::move(output));
}

const StreamOutputs::Output* StreamOutputs::firstScreen() const {
    for (const Output& o : outputs_)
        if (o.type == StreamOutputType::Screen) return &o;
    return nullptr;
}

void StreamOutputs::deliver(const std::weak_ptr<Stream>& stream, const SampleBufferRef& sample,
                            std::size_t skip) const {
    for (const Output& o : outputs_) {
        if (o.type != StreamOutputType::Screen) continue;
        // skip counts screen outputs only. With outputs [Audio, Screen A, Screen B] and skip 1,
        // only B receives the sample.
        if (skip > 0) {
            --skip;
            continue;
        }
        handTo(o, stream, sample);
    }
}

void StreamOutputs::deliverIdle(const std::weak_ptr<Stream>& stream, double displayTime) const {
    if (idleTakers_ == 0) return;
    auto idle = std::make_shared<SampleBuffer>();
    idle->attachments =
        List{Value(Dictionary{{frame_info::kStatus, Value(static_cast<std::int64_t>(FrameStatus::Idle))},
                              {frame_info::kDisplayTime, Value(displayTime)}})};
    const SampleBufferRef sample = std::move(idle);
    for (const Output& o : outputs_)
        if (o.type == StreamOutputType::Screen && o.takesIdle) handTo(o, stream, sample);
}

void StreamOutputs::handTo(const Output& o, const std::weak_ptr<Stream>& stream,
                           const SampleBufferRef& sample) const {
    inFlight_->fetch_add(1);
    o.queue->async([stream, output = o.output, sample, inFlight = inFlight_] {
        // The count drops before the stream check, so a sample dropped because the stream is gone
        // still leaves the count.
        inFlight->fetch_sub(1);
        if (const auto self = stream.lock())
            output->didOutputSampleBuffer(*self, sample, StreamOutputType::Screen);
    });
}

Future<void> StreamOutputs::drained() const {
    auto [promise, future] = makeCompletion<void>();
    if (outputs_.empty()) {
        promise.fulfill();
        return std::move(future);
    }
    // Each queue is serial, so its marker runs after everything it already holds. The marker that
    // brings remaining from 1 to 0 fulfils the promise.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(outputs_.size());
    for (const Output& o : outputs_) {
        o.queue->async([promise, remaining]() mutable {
            if (remaining->fetch_sub(1) == 1) promise.fulfill();
        });
    }
    return std::move(future);
}

void StreamOutputs::reportStop(const std::weak_ptr<Stream>& stream, std::shared_ptr<StreamDelegate> delegate,
                               std::exception_ptr error) const {
    auto notify = [stream, delegate = std::move(delegate), error] {
        if (const auto self = stream.lock(); self && delegate) delegate->didStopWithError(*self, error);
    };
    if (!outputs_.empty()) {
        outputs_.front().queue->async(std::move(notify));
    } else {
        RunLoop::main().async(std::move(notify));
    }
}

}  // namespace platform
