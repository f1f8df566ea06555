#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/screencapture/stream.h"
#include "platform/screencapture/stream_outputs.h"
#include "platform/sim/sim_capture.h"

namespace platform::sim {

// A capture stream of the simulated desktop. While it runs, a repeating timer on the main
// loop makes one sample every minimum frame interval (virtual time) and hands it to each
// screen output on that output's serial queue. A sample is complete when what the filter's
// display shows (its desktop picture and the current Space's windows, without the
// excluded applications' windows) differs from the last complete sample of this stream;
// otherwise it is idle and carries no image. The screen is composed only when the
// desktop's content version moved (or the settings changed), so an unchanging screen
// costs nothing but the idle samples. While queueDepth samples are still waiting on their
// queue, the stream skips frames. When the captured display goes away the stream stops
// with an error.
class SimCaptureStream final : public Stream, public std::enable_shared_from_this<SimCaptureStream> {
public:
    SimCaptureStream(std::shared_ptr<SimCaptureState> state, std::shared_ptr<SimStreamRecord> record,
                     ContentFilter filter, StreamConfiguration configuration,
                     std::shared_ptr<StreamDelegate> delegate);
    ~SimCaptureStream() override;

    void addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                         std::shared_ptr<SerialQueue> queue) override;
    Future<void> startCapture() override;
    Future<void> stopCapture() override;
    Future<void> updateConfiguration(StreamConfiguration configuration) override;
    Future<void> updateContentFilter(ContentFilter filter) override;

    // Stops a running stream with an error; its delegate hears of it on the stream's first
    // output queue (the main loop without one). False when it was not running.
    bool failWithError(const std::string& description);

private:
    // One tick of the frame timer, on the main loop.
    void produce();
    void schedule();
    void halt();
    // What the filter's display shows now, at the configured size; null when it is gone.
    ImageRef compose() const;
    SampleBufferRef completeSample(const ImageRef& image, double now) const;

    std::shared_ptr<SimCaptureState> state_;
    std::shared_ptr<SimStreamRecord> record_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    std::shared_ptr<StreamDelegate> delegate_;
    StreamOutputs outputs_;
    bool running_ = false;
    TimerRef timer_;
    // Content version of the last sample made, and the image of the last complete one.
    std::optional<std::uint64_t> lastVersion_;
    ImageRef lastImage_;
};

}  // namespace platform::sim
