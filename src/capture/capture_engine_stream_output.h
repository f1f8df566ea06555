#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/screencapture/sample_buffer.h"
#include "platform/screencapture/stream_output.h"
#include "src/capture/captured_frame.h"
#include "src/capture/frame_stream.h"

namespace vantorel {

// The screen output and delegate of one capture stream; it lives as long as its stream.
// Samples arrive on the engine's sample queue; complete ones become frames for the
// handler, and idle ones are not asked for.
class CaptureEngineStreamOutput final : public platform::StreamOutput, public platform::StreamDelegate {
public:
    explicit CaptureEngineStreamOutput(std::shared_ptr<FrameStream> continuation)
        : continuation(std::move(continuation)) {}

    // Receives each new frame; may be absent. Set before the stream starts.
    std::function<void(CapturedFrame)> capturedFrameHandler;
    // The frame stream of the stream this output belongs to (ended by a stop with an error).
    const std::shared_ptr<FrameStream> continuation;

    void didOutputSampleBuffer(platform::Stream& stream, const platform::SampleBufferRef& sample,
                               platform::StreamOutputType type) override;
    void didStopWithError(platform::Stream& stream, std::exception_ptr error) override;
    // Idle samples make no frame: the sample queue is not woken for them.
    bool takesIdleSamples() const override { return false; }

    // A frame for a complete screen sample with everything present; nothing otherwise.
    static std::optional<CapturedFrame> frameFromSampleBuffer(const platform::SampleBuffer& sample);
};

}  // namespace vantorel
