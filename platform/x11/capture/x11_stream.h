#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/screencapture/stream.h"
#include "platform/screencapture/stream_outputs.h"
#include "platform/x11/capture/x11_capture_context.h"

namespace platform::x11 {

class X11CaptureContext;
class X11StreamComposer;

// A capture stream of one monitor on the X server. While it runs, a repeating timer on
// the main loop makes one sample every minimum frame interval. A sample is complete when
// something that is not the program's changed on the monitor since this stream's last
// complete sample (X11CaptureWindows::version and changesSince): the frame is composed on
// the server, fetched with MIT-SHM and delivered from the first screen output's queue,
// where the fetch is waited for and converted, so the main thread never waits for the
// pixels. Where only some boxes of the monitor were drawn, only those are composed,
// fetched and converted, and the frame says so (FrameChange). Otherwise the sample is idle
// and costs nothing but itself. While queueDepth samples are still waiting on their queues, or the
// last fetch has not come back, the stream skips a sample; so it does once while both of the
// frames it draws into are still held. When the monitor goes away the
// stream stops with an error. The program's own windows are always left out; the filter
// gives the monitor.
class X11Stream final : public Stream, public std::enable_shared_from_this<X11Stream> {
public:
    X11Stream(std::shared_ptr<X11CaptureContext> context, ContentFilter filter,
              StreamConfiguration configuration, std::shared_ptr<StreamDelegate> delegate);
    ~X11Stream() override;

    void addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                         std::shared_ptr<SerialQueue> queue) override;
    Future<void> startCapture() override;
    Future<void> stopCapture() override;
    Future<void> updateConfiguration(StreamConfiguration configuration) override;
    Future<void> updateContentFilter(ContentFilter filter) override;

    // What the stream has made so far (main thread).
    struct Counts {
        int complete = 0;
        int idle = 0;
        int skipped = 0;
        int waited = 0;       // skipped while every frame's buffer was held
        int buffersMade = 0;  // screen-sized buffers made for the frames
    };
    Counts counts() const;

    // One sample now: what the timer does every minimum frame interval.
    void produce();

    // The boxes of a frame of width x height showing the monitor that root changes (boxes of
    // root pixels) reach, overlapping ones merged; absent when the whole frame is the better
    // fetch (many boxes, or most of the frame where it is fetched: composed in place, parts
    // cost no more than the whole frame, however much they cover).
    static std::optional<std::vector<PixelBox>> frameParts(const std::vector<PixelBox>& changes,
                                                           const PixelRect& monitor, int width, int height,
                                                           bool composedInPlace = false);

private:
    void schedule();
    void halt();
    void failWithError(const char* description);
    void deliverIdle(double now);
    void deliverComplete(const CaptureMonitor& monitor, double now,
                         std::optional<std::vector<PixelBox>> parts);

    std::shared_ptr<X11CaptureContext> context_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    std::shared_ptr<StreamDelegate> delegate_;
    StreamOutputs outputs_;
    bool running_ = false;
    TimerRef timer_;
    std::shared_ptr<X11StreamComposer> composer_;
    std::optional<std::uint64_t> lastVersion_;
    std::optional<PixelRect> lastPixels_;
    Counts counts_;
    // The last sample waited for one of the composer's frames to be let go.
    bool waited_ = false;
    // A fetch not yet collected.
    std::shared_ptr<std::atomic<bool>> fetching_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace platform::x11
