#pragma once

#include <memory>
#include <mutex>

#include "platform/runloop/serial_queue.h"
#include "platform/runloop/task.h"
#include "platform/screencapture/content_filter.h"
#include "platform/screencapture/stream.h"
#include "platform/screencapture/stream_configuration.h"
#include "src/capture/captured_frame.h"
#include "src/capture/frame_stream.h"

namespace vantorel {

// The owner of the capture stream, of the sample queue on which every stream's samples
// arrive, and of the producer side of the current frame stream. One per recorder.
//
// Main thread, except yieldFrame (on the sample queue). The handle on the current frame
// stream is the one piece of state both threads touch: it is read and replaced under a
// lock.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine> {
    struct Private {};

public:
    static constexpr const char* kSampleQueueLabel = "org.pellworth.Vantorel.VideoSampleBufferQueue";

    static std::shared_ptr<CaptureEngine> make() { return std::make_shared<CaptureEngine>(Private{}); }
    explicit CaptureEngine(Private);
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // A new frame stream; its stream is made and asked to start before this returns. When
    // the output cannot be added the frame stream has already ended with that error.
    std::shared_ptr<FrameStream> makeFrameStream(const platform::StreamConfiguration& configuration,
                                                 const platform::ContentFilter& filter);
    // Into the current frame stream, if there is one (sample queue).
    void yieldFrame(CapturedFrame frame);
    // Stops the stream and ends the current frame stream: normally, or with the error of a
    // failed stop. Never fails.
    platform::Task<> endCapture();
    // Hands new settings to the stream; a refusal is logged. Never fails.
    platform::Task<> applyStreamSettings(platform::StreamConfiguration configuration,
                                         platform::ContentFilter filter);

    // The producer side of the current frame stream; may be absent.
    std::shared_ptr<FrameStream> continuation() const;

    // The current stream; may be absent. Replaced by each new frame stream, kept after an end.
    platform::StreamRef stream;
    const std::shared_ptr<platform::SerialQueue> videoSampleBufferQueue;

private:
    void setContinuation(std::shared_ptr<FrameStream> frames);

    mutable std::mutex continuationMutex_;
    std::shared_ptr<FrameStream> continuation_;
};

}  // namespace vantorel
