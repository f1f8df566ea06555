#pragma once

#include <memory>

#include "platform/runloop/completion.h"
#include "platform/runloop/serial_queue.h"
#include "platform/screencapture/content_filter.h"
#include "platform/screencapture/stream_configuration.h"
#include "platform/screencapture/stream_output.h"

namespace platform {

// One capture stream: made with a filter, a configuration and a delegate (which it keeps
// for its life), fed to the outputs added to it. Used from the main thread; the futures
// may be resolved on any thread and resume their awaiter on the main loop. Releasing a
// stream ends its capture.
class Stream {
public:
    virtual ~Stream() = default;

    // Adds an output for samples of `type`, called on `queue`. Throws CaptureError when the
    // stream refuses it. The stream keeps the output and the queue for its life.
    virtual void addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                                 std::shared_ptr<SerialQueue> queue) = 0;
    // Starts delivering samples. Fails with a CaptureError when the capture cannot start.
    virtual Future<void> startCapture() = 0;
    // Stops delivering samples; completes once the samples already handed to the outputs'
    // queues have been delivered. Fails with a CaptureError when the stream refuses.
    virtual Future<void> stopCapture() = 0;
    // New settings for a running (or stopped) stream; fail with a CaptureError when refused.
    virtual Future<void> updateConfiguration(StreamConfiguration configuration) = 0;
    virtual Future<void> updateContentFilter(ContentFilter filter) = 0;
};

using StreamRef = std::shared_ptr<Stream>;

}  // namespace platform
