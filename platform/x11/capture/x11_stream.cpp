#include "platform/x11/capture/x11_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/base/clock.h"
#include "platform/screencapture/capture_error.h"
#include "platform/screencapture/capture_outcome.h"
#include "platform/x11/capture/x11_capture.h"
#include "platform/x11/capture/x11_capture_context.h"
#include "platform/x11/capture/x11_stream_composer.h"

namespace platform::x11 {

namespace {

// Without a minimum interval a stream samples 60 times a second.
constexpr double kRefreshInterval = 1.0 / 60.0;
// Parts covering more than this share of a frame that is fetched, or more boxes than this,
// are made as one whole frame.
constexpr double kMostInParts = 0.5;
constexpr std::size_t kMostParts = 16;

SampleBufferRef completeSample(const ImageRef& image, const CaptureMonitor& monitor, double now) {
    const Rect& frame = monitor.frame;
    const double backing = frame.height() > 0 ? monitor.pixels.height / frame.height() : 1.0;
    auto surface = std::make_shared<Surface>(image);
    surface->setAttachment("DisplayID", Value(monitor.displayID));
    auto sample = std::make_shared<SampleBuffer>();
    sample->imageBuffer = std::make_shared<PixelBuffer>(std::move(surface));
    sample->attachments = List{Value(Dictionary{
        {frame_info::kStatus, Value(static_cast<std::int64_t>(FrameStatus::Complete))},
        {frame_info::kContentRect, Value(rectDictionary(Rect{0, 0, frame.width(), frame.height()}))},
        {frame_info::kContentScale, Value(double(image->height()) / std::max(1, monitor.pixels.height))},
        {frame_info::kScaleFactor, Value(backing)},
        {frame_info::kDisplayTime, Value(now)}})};
    return sample;
}

}  // namespace

std::optional<std::vector<PixelBox>> X11Stream::frameParts(const std::vector<PixelBox>& changes,
                                                           const PixelRect& monitor, int width, int height,
                                                           bool composedInPlace) {
    if (monitor.width <= 0 || monitor.height <= 0 || width <= 0 || height <= 0) return std::nullopt;
    const PixelBox screen{monitor.x, monitor.y, monitor.right(), monitor.bottom()};
    const bool scaled = monitor.width != width || monitor.height != height;
    const double sx = double(width) / monitor.width;
    const double sy = double(height) / monitor.height;
    const PixelBox frame{0, 0, width, height};
    std::vector<PixelBox> parts;
    for (const PixelBox& change : changes) {
        const PixelBox c = change.intersect(screen).offset(-monitor.x, -monitor.y);
        if (c.empty()) continue;
        PixelBox part = c;
        if (scaled) {
            // A scaled frame's pixel blends its neighbours: one more on each side.
            part = PixelBox{int(std::floor(c.x0 * sx)) - 1, int(std::floor(c.y0 * sy)) - 1,
                            int(std::ceil(c.x1 * sx)) + 1, int(std::ceil(c.y1 * sy)) + 1}
                       .intersect(frame);
        }
        // Overlapping parts become one, so that no pixel is fetched twice.
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = parts.begin(); it != parts.end(); ++it) {
                if (it->intersect(part).empty()) continue;
                part = part.unite(*it);
                parts.erase(it);
                merged = true;
                break;
            }
        }
        parts.push_back(part);
    }
    if (parts.size() > kMostParts) return std::nullopt;
    if (composedInPlace) return parts;
    double area = 0;
    for (const PixelBox& p : parts) area += double(p.x1 - p.x0) * (p.y1 - p.y0);
    if (area > kMostInParts * width * height) return std::nullopt;
    return parts;
}

X11Stream::X11Stream(std::shared_ptr<X11CaptureContext> context, ContentFilter filter,
                     StreamConfiguration configuration, std::shared_ptr<StreamDelegate> delegate)
    : context_(std::move(context)),
      filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delegate_(std::move(delegate)) {}

X11Stream::~X11Stream() {
    if (timer_) timer_->invalidate();
}

void X11Stream::addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType type,
                                std::shared_ptr<SerialQueue> queue) {
    if (!output || !queue) throw CaptureError(X11Capture::kOutputRefused);
    outputs_.add({std::move(output), type, std::move(queue)});
}

Future<void> X11Stream::startCapture() {
    if (!context_->extensions().canStream()) return captureFailed(X11Capture::kCannotCapture);
    if (!context_->monitor(filter_.display.displayID)) return captureFailed(X11Capture::kNoDisplay);
    if (!running_) {
        running_ = true;
        context_->startCapturingWindows();
        lastVersion_.reset();
        schedule();
    }
    return captureDone();
}

Future<void> X11Stream::stopCapture() {
    halt();
    return outputs_.drained();
}

Future<void> X11Stream::updateConfiguration(StreamConfiguration configuration) {
    const bool newInterval = !(configuration.minimumFrameInterval == configuration_.minimumFrameInterval);
    configuration_ = std::move(configuration);
    lastVersion_.reset();
    if (running_ && newInterval) schedule();
    return captureDone();
}

Future<void> X11Stream::updateContentFilter(ContentFilter filter) {
    filter_ = std::move(filter);
    lastVersion_.reset();
    return captureDone();
}

void X11Stream::schedule() {
    if (timer_) timer_->invalidate();
    const double seconds = configuration_.minimumFrameInterval.seconds();
    timer_ = RunLoop::main().scheduleTimer(seconds > 0 ? seconds : kRefreshInterval, true,
                                           [weak = weak_from_this()](Timer&) {
                                               if (const auto self = weak.lock()) self->produce();
                                           });
    // A sample may come up to half an interval late, so that it shares a wake-up of the
    // loop with another timer rather than waking the program on its own.
    timer_->setTolerance(timer_->interval() / 2);
}

void X11Stream::halt() {
    running_ = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void X11Stream::failWithError(const char* description) {
    halt();
    outputs_.reportStop(weak_from_this(), delegate_, std::make_exception_ptr(CaptureError(description)));
}

X11Stream::Counts X11Stream::counts() const {
    Counts out = counts_;
    out.buffersMade += composer_ ? composer_->buffersMade() : 0;
    return out;
}

void X11Stream::produce() {
    if (!running_) return;
    const auto monitor = context_->monitor(filter_.display.displayID);
    if (!monitor) {
        failWithError(X11Capture::kDisplayGone);
        return;
    }
    if (outputs_.inFlight() >= std::max(1, configuration_.queueDepth) || fetching_->load()) {
        ++counts_.skipped;
        return;
    }
    const double now = RunLoop::main().clock().secondsSince1970();
    X11CaptureWindows& windows = context_->windows();
    windows.refresh();
    const std::uint64_t version = windows.version();
    const bool changed = !lastVersion_ || *lastVersion_ != version || lastPixels_ != monitor->pixels;
    // What changed since the last frame, where that is known: only those parts are made again.
    std::optional<std::vector<PixelBox>> parts;
    if (changed && lastVersion_ && lastPixels_ == monitor->pixels && composer_ &&
        composer_->width() == configuration_.width && composer_->height() == configuration_.height)
        if (const auto changes = windows.changesSince(*lastVersion_))
            parts = frameParts(*changes, monitor->pixels, configuration_.width, configuration_.height,
                               composer_->composesInPlace());
    // While every frame's buffer is still held the sample waits (once), rather than make one
    // more screen-sized buffer; what changed meanwhile comes with the next one.
    const bool sameSize = composer_ && composer_->width() == configuration_.width &&
                          composer_->height() == configuration_.height;
    if (changed && !(parts && parts->empty()) && sameSize && composer_->framesHeld() && !waited_) {
        waited_ = true;
        ++counts_.waited;
        return;
    }
    waited_ = false;
    lastVersion_ = version;
    lastPixels_ = monitor->pixels;
    if (changed && !(parts && parts->empty())) {
        deliverComplete(*monitor, now, std::move(parts));
    } else {
        deliverIdle(now);
    }
}

void X11Stream::deliverIdle(double now) {
    ++counts_.idle;
    outputs_.deliverIdle(weak_from_this(), now);
}

void X11Stream::deliverComplete(const CaptureMonitor& monitor, double now,
                                std::optional<std::vector<PixelBox>> parts) {
    const StreamOutputs::Output* first = outputs_.firstScreen();
    if (!first) return;
    X11CaptureWindows& windows = context_->windows();
    // Drawing from now on reports again; the server handles this before the composition.
    windows.rearm();
    if (!composer_ || composer_->width() != configuration_.width ||
        composer_->height() != configuration_.height) {
        // The buffers of the composer going count with those made before.
        if (composer_) counts_.buffersMade += composer_->buffersMade();
        composer_ = std::make_shared<X11StreamComposer>(context_->connection(), context_->extensions(),
                                                        configuration_.width, configuration_.height);
    }
    if (!composer_->valid()) return;
    composer_->compose(monitor.pixels, windows, parts ? &*parts : nullptr);
    X11StreamComposer::Pending pending = composer_->fetch(std::move(parts));
    ++counts_.complete;
    fetching_->store(true);
    outputs_.handing();

    // The pixels are waited for on the first output's queue, which then hands the sample to
    // the other outputs on theirs.
    first->queue->async([weak = weak_from_this(), composer = composer_, pending = std::move(pending), monitor,
                         now, output = first->output, outputs = outputs_, fetching = fetching_]() mutable {
        const ImageRef image = composer->collect(std::move(pending));
        fetching->store(false);
        outputs.delivered();
        // Waiting for the reply may have read events; the main loop dispatches them when it wakes.
        if (RunLoop* main = RunLoop::mainIfInstalled()) {
            main->async([weak, failedFetch = image == nullptr] {
                if (const auto self = weak.lock(); self && failedFetch) self->lastVersion_.reset();
            });
        }
        const auto self = weak.lock();
        if (!image || !self) return;
        const SampleBufferRef sample = completeSample(image, monitor, now);
        output->didOutputSampleBuffer(*self, sample, StreamOutputType::Screen);
        outputs.deliver(weak, sample, 1);
    });
}

}  // namespace platform::x11
