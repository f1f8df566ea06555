/*
 * Runs a simulated capture stream of one display of the shared desktop. startCapture checks the
 * permission and the display, then schedule puts a repeating main-loop timer in place whose ticks
 * reach produce through a weak reference. Each tick either skips (too many samples in flight),
 * sends a complete sample, or sends an idle one. It recomposes only when the desktop's content
 * version moved, and turns a recomposed image that matches the last complete one pixel for pixel
 * into an idle sample. stopCapture and failWithError both end in halt, and every step is mirrored
 * into the shared record_.
 */
#include "platform/sim/sim_capture_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/imaging/lanczos_scale.h"
#include "platform/screencapture/capture_error.h"
#include "platform/screencapture/capture_outcome.h"

namespace platform::sim {

namespace {

// Without a minimum interval a stream runs at the display's refresh rate.
constexpr double kRefreshInterval = 1.0 / 60.0;

// Images of different sizes never match. Each row compares only width * 4 bytes, so bytes past a
// row's pixels do not count.
bool samePixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    if (&a == &b) return true;
    const std::size_t rowBytes = std::size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    return true;
}

}  // namespace

SimCaptureStream::SimCaptureStream(std::shared_ptr<SimCaptureState> state,
                                   std::shared_ptr<SimStreamRecord> record, ContentFilter filter,
                                   StreamConfiguration configuration,
                                   std::shared_ptr<StreamDelegate> delegate)
    : state_(std::move(state)),
      record_(std::move(record)),
      filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delegate_(std::move(delegate)) {}

SimCaptureStream::~SimCaptureStream() {
    // Ends the ticks at once; the released flag lets whoever holds the record see that the stream
    // is gone.
    if (timer_) timer_->invalidate();
    record_->released.store(true);
}

void SimCaptureStream::addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                                       std::shared_ptr<SerialQueue> queue) {
    // The injected fault is checked first, so it refuses even a valid output.
    if (state_->faults.addOutputFails) throw CaptureError(SimCapture::kOutputRefused);
    if (!output || !queue) throw CaptureError(SimCapture::kOutputRefused);
    outputs_.add({std::move(output), type, std::move(queue)});
    record_->outputAdded = true;
}

Future<void> SimCaptureStream::startCapture() {
    // Permission is checked before the display; either failure leaves the stream as it was.
    if (!state_->desktop.screenRecordingPermitted()) return captureFailed(SimCapture::kPermissionDenied);
    if (!state_->desktop.screen(filter_.display.displayID)) return captureFailed(SimCapture::kNoDisplay);
    // Starting a running stream succeeds without rescheduling or touching the record.
    if (!running_) {
        running_ = true;
        record_->started = true;
        record_->stopped = false;
        // Forces the first tick to compose. lastImage_ is kept, so a screen unchanged since before
        // a stop gives an idle first sample after a restart.
        lastVersion_.reset();
        schedule();
    }
    return captureDone();
}

Future<void> SimCaptureStream::stopCapture() {
    // On the fault the stream is not halted and keeps running.
    if (state_->faults.stopFails) return captureFailed(SimCapture::kStopRefused);
    halt();
    return outputs_.drained();
}

Future<void> SimCaptureStream::updateConfiguration(StreamConfiguration configuration) {
    if (state_->faults.updateFails) return captureFailed(SimCapture::kUpdateRefused);
    // Only a changed minimum interval restarts the timer; other settings show at the next composed
    // tick.
    const bool newInterval = !(configuration.minimumFrameInterval == configuration_.minimumFrameInterval);
    configuration_ = std::move(configuration);
    record_->configuration = configuration_;
    ++record_->configurationUpdates;
    lastVersion_.reset();  // the next sample is measured against the new settings
    // A stopped stream picks up the new interval when startCapture schedules.
    if (running_ && newInterval) schedule();
    return captureDone();
}

Future<void> SimCaptureStream::updateContentFilter(ContentFilter filter) {
    if (state_->faults.updateFails) return captureFailed(SimCapture::kUpdateRefused);
    filter_ = std::move(filter);
    record_->filter = filter_;
    ++record_->filterUpdates;
    lastVersion_.reset();
    return captureDone();
}

bool SimCaptureStream::failWithError(const std::string& description) {
    // A second call, or one after stopCapture, reports nothing and returns false.
    if (!running_) return false;
    // Halting comes before the report, so the delegate hears of a stream that is no longer
    // running.
    halt();
    outputs_.reportStop(weak_from_this(), delegate_, std::make_exception_ptr(CaptureError(description)));
    return true;
}

void SimCaptureStream::schedule() {
    // Invalidating first means a reschedule never leaves two timers ticking.
    if (timer_) timer_->invalidate();
    // A zero or negative interval falls back to the refresh interval: 0 gives 1/60 s, about 16.7
    // ms per tick.
    const double seconds = configuration_.minimumFrameInterval.seconds();
    timer_ = RunLoop::main().scheduleTimer(seconds > 0 ? seconds : kRefreshInterval, true,
                                           [weak = weak_from_this()](Timer&) {
                                               if (const auto self = weak.lock()) self->produce();
                                           });
}

void SimCaptureStream::halt() {
    running_ = false;
    record_->stopped = true;
    if (timer_) {
        timer_->invalidate();
        // Dropping the timer lets a later startCapture schedule a fresh one.
        timer_.reset();
    }
}

ImageRef SimCaptureStream::compose() const {
    std::vector<std::int32_t> excluded;
    for (const auto& app : filter_.excludedApplications) excluded.push_back(app.processID);
    ImageRef image = state_->desktop.composeScreen(filter_.display.displayID, excluded);
    // A missing image, or a non-positive configured width or height, returns the composition at
    // its native size.
    if (!image || configuration_.width <= 0 || configuration_.height <= 0) return image;
    if (image->width() == configuration_.width && image->height() == configuration_.height) return image;
    // Stretched to the configured size.
    const double sy = double(configuration_.height) / image->height();
    const double sx = double(configuration_.width) / image->width();
    // The vertical factor and the horizontal factor relative to it are passed. For 2880x1800 to
    // 1920x1080: sy = 0.6, sx ≈ 0.667, ratio ≈ 1.11.
    return lanczosScale(image, sy, sx / sy);
}

SampleBufferRef SimCaptureStream::completeSample(const ImageRef& image, double now) const {
    const auto screen = state_->desktop.screen(filter_.display.displayID);
    const double backing = screen ? screen->backingScaleFactor() : 1.0;
    const Rect frame = screen ? screen->frame() : Rect{};
    // Without the screen the frame is empty and backing is 1; the floor of 1 keeps the
    // content-scale division from reaching zero.
    const double native = std::max(1.0, frame.height() * backing);
    auto surface = std::make_shared<Surface>(image);
    surface->setAttachment("DisplayID", Value(filter_.display.displayID));
    auto sample = std::make_shared<SampleBuffer>();
    sample->imageBuffer = std::make_shared<PixelBuffer>(std::move(surface));
    sample->attachments = List{Value(Dictionary{
        {frame_info::kStatus, Value(static_cast<std::int64_t>(FrameStatus::Complete))},
        {frame_info::kContentRect, Value(rectDictionary(Rect{0, 0, frame.width(), frame.height()}))},
        {frame_info::kContentScale, Value(double(image->height()) / native)},
        {frame_info::kScaleFactor, Value(backing)},
        {frame_info::kDisplayTime, Value(now)}})};
    return sample;
}

void SimCaptureStream::produce() {
    if (!running_) return;
    SimDesktop& desktop = state_->desktop;
    // The display is checked before the in-flight limit, so a vanished display stops the stream
    // even while the outputs are full.
    if (!desktop.screen(filter_.display.displayID)) {
        failWithError(SimCapture::kDisplayGone);
        return;
    }
    // A queueDepth below 1 counts as 1. A skipped tick leaves lastVersion_ alone, so a change is
    // still composed at the next tick.
    if (outputs_.inFlight() >= std::max(1, configuration_.queueDepth)) {
        ++record_->skippedSamples;
        return;
    }
    const double now = RunLoop::main().clock().secondsSince1970();
    const std::uint64_t version = desktop.contentVersion();
    ImageRef image;
    if (!lastVersion_ || *lastVersion_ != version) {
        image = compose();
        // A recomposition that matches the last complete image pixel for pixel is turned into an
        // idle sample.
        if (image && lastImage_ && samePixels(*image, *lastImage_)) image.reset();
    }
    // Recorded even for idle ticks, so an unchanged version is not recomposed next time.
    lastVersion_ = version;
    if (image) {
        lastImage_ = image;
        ++record_->completeSamples;
        outputs_.deliver(weak_from_this(), completeSample(image, now));
        return;
    }
    ++record_->idleSamples;
    outputs_.deliverIdle(weak_from_this(), now);
}

}  // namespace platform::sim
