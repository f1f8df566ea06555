/*
 * Runs one screen capture stream and turns its frames into a FrameStream. makeFrameStream installs
 * a new frame stream as the continuation, makes the platform stream with an output whose handler
 * forwards each frame back through yieldFrame, and starts capture. endCapture stops the stream and
 * finishes the current continuation, and applyStreamSettings updates the configuration and then
 * the content filter. The continuation is shared with the output's handler, which is fed from the
 * sample queue, so it is read and swapped under a mutex.
 */
#include "src/capture/capture_engine.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/base/output.h"
#include "platform/platform.h"
#include "platform/screencapture/capture_error.h"
#include "platform/screencapture/screen_capture.h"
#include "src/capture/capture_engine_stream_output.h"

namespace vantorel {

CaptureEngine::CaptureEngine(Private)
    : videoSampleBufferQueue(std::make_shared<platform::SerialQueue>(kSampleQueueLabel)) {}

std::shared_ptr<FrameStream> CaptureEngine::continuation() const {
    std::lock_guard lock(continuationMutex_);
    return continuation_;
}

void CaptureEngine::setContinuation(std::shared_ptr<FrameStream> frames) {
    // The old stream lands in previous, declared before the lock, so it is released after the
    // mutex is unlocked rather than while it is held.
    std::shared_ptr<FrameStream> previous;
    std::lock_guard lock(continuationMutex_);
    previous = std::exchange(continuation_, std::move(frames));
}

std::shared_ptr<FrameStream> CaptureEngine::makeFrameStream(
    const platform::StreamConfiguration& configuration, const platform::ContentFilter& filter) {
    auto frames = FrameStream::make();
    setContinuation(frames);

    auto output = std::make_shared<CaptureEngineStreamOutput>(frames);
    // The handler reaches the engine through a back-link: the engine owns the stream,
    // which owns the output.
    output->capturedFrameHandler = [weak = weak_from_this()](CapturedFrame frame) {
        if (const auto engine = weak.lock()) engine->yieldFrame(std::move(frame));
    };

    platform::ScreenCapture* capture = platform::current().screenCapture;
    // Without a capture service, or when no stream is made, the frames are returned unfed and are
    // not finished here.
    stream = capture ? capture->makeStream(filter, configuration, output) : nullptr;
    if (stream) {
        std::exception_ptr refused;
        try {
            stream->addStreamOutput(output, platform::StreamOutputType::Screen, videoSampleBufferQueue);
        } catch (...) {
            refused = std::current_exception();
        }
        // A refused output finishes the frames with that error at once, and capture is not
        // started.
        if (refused) {
            frames->finish(refused);
        } else {
            // The start is requested and not waited for; its result is not looked at.
            (void)stream->startCapture();
        }
    }
    return frames;
}

void CaptureEngine::yieldFrame(CapturedFrame frame) {
    if (const auto frames = continuation()) frames->yield(std::move(frame));
}

platform::Task<> CaptureEngine::endCapture() {
    // Holding self keeps the engine alive across the suspension.
    const auto self = shared_from_this();
    const platform::StreamRef current = stream;
    std::exception_ptr error;
    if (current) {
        try {
            co_await current->stopCapture();
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A stop error finishes the frames with that error; a clean stop finishes them with none.
    if (const auto frames = continuation()) frames->finish(error);
}

platform::Task<> CaptureEngine::applyStreamSettings(platform::StreamConfiguration configuration,
                                                    platform::ContentFilter filter) {
    const auto self = shared_from_this();
    const platform::StreamRef current = stream;
    if (!current) co_return;
    std::exception_ptr error;
    try {
        co_await current->updateConfiguration(std::move(configuration));
    } catch (...) {
        error = std::current_exception();
    }
    // The filter goes to whichever stream the engine holds now.
    if (const platform::StreamRef now = stream; !error && now) {
        try {
            co_await now->updateContentFilter(std::move(filter));
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Errors are logged, not rethrown; a failed configuration update skips the filter update.
    if (error)
        platform::logError("Failed to update the stream session: " + platform::localizedDescription(error));
}

}  // namespace vantorel
