/*
 * Runs at most one capture stream through the engine. startRecording, inside a RequestGate turn,
 * decides whether the running stream can stay; if not, it stops it, builds a configuration and
 * filter, and asks the engine for a new frame stream. After the turn is let go it runs that
 * stream's frame loop until the stream ends. The frame loop notes changes, keeps the last frame
 * and posts each frame to the preview. generation_ lets a loop whose stream was replaced leave
 * isRunning alone. stopRecording takes a turn as well.
 */
#include "src/capture/screen_recorder.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "platform/base/output.h"
#include "platform/platform.h"
#include "platform/runloop/run_loop.h"
#include "platform/screencapture/capture_error.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"

namespace vantorel {

ScreenRecorder::ScreenRecorder() : captureEngine(CaptureEngine::make()) {}

// Every assignment also pushes settings, which does something only while running.
void ScreenRecorder::setSelectedDisplay(std::optional<CaptureDisplay> display) {
    selectedDisplay_ = std::move(display);
    pushStreamSettings();
}

CapturePreview ScreenRecorder::capturePreview() {
    if (!preview_) preview_.emplace(this);
    return *preview_;
}

// Truncates the scale: 2.0 gives 2 and 1.5 gives 1.
int ScreenRecorder::captureScale() const {
    if (!contentView) return 2;
    const auto& manager = contentView->Displays;
    if (!manager || !manager->curDisplay) return 2;
    return static_cast<int>(std::trunc(manager->curDisplay->scale));
}

platform::Task<> ScreenRecorder::startRecording(bool lowRate, std::optional<CaptureDisplay> display) {
    // Whoever asked may let go of the recorder while its capture runs.
    const auto keep = weak_from_this().lock();
    std::shared_ptr<FrameStream> frames;
    std::uint64_t generation = 0;
    {
        // The turn ends with this block, before the frame loop, so a stop can enter while frames
        // still flow.
        const auto turn = co_await requests_.enter();
        if (display) setSelectedDisplay(std::move(display));
        const std::int64_t rate = lowRate ? kLowFrameRate : Static::ScreenRecorderHighPriority;
        const double now = platform::current().clock->secondsSince1970();
        // Example: a last frame stamped 100.0 with now at 101.5 is 1.5 s old, over 1.0, so the
        // stream restarts.
        const bool stale = lastFrame && now - lastFrame->captureTime > kStaleFrameSeconds;
        const bool restart = stale || rate != priorityFrameRate;
        // Nothing starts when the rate is unchanged, frames are fresh, and the same display is
        // already running.
        if (!restart && selectedDisplay_ && selectedDisplay_->displayID == recordingOnDisplay && isRunning)
            co_return;
        priorityFrameRate = rate;
        if (restart || isRunning) co_await stopWithinTurn();

        const platform::StreamConfiguration configuration = makeStreamConfiguration();
        const std::optional<platform::ContentFilter> filter = makeContentFilter();
        if (!filter) co_return;
        frames = captureEngine->makeFrameStream(configuration, *filter);
        generation = ++generation_;
        isRunning = true;
        recordingOnDisplay = selectedDisplay_->displayID;
        platform::printLine("recording started! display " + std::to_string(recordingOnDisplay));
    }
    co_await runFrameLoop(std::move(frames), generation);
}

platform::Task<> ScreenRecorder::runFrameLoop(std::shared_ptr<FrameStream> frames, std::uint64_t generation) {
    for (;;) {
        std::optional<CapturedFrame> frame;
        std::exception_ptr error;
        try {
            // Gives nothing at a normal end and throws when the stream ends with an error.
            frame = co_await frames->next();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            platform::printLine("ScreenRecorder start error ese " + platform::localizedDescription(error));
            // A loop whose stream was already replaced leaves the newer stream's state alone.
            if (generation == generation_) isRunning = false;
            co_return;
        }
        // A normal end comes after a stop, which has already cleared isRunning.
        if (!frame) co_return;

        // A frame without an image breaks the change chain.
        frameChanges.note(frame->pixelBuffer ? frame->pixelBuffer->image() : nullptr);
        lastFrame = *frame;
        lastFrame->displayID =
            selectedDisplay_ ? std::optional<std::uint32_t>(selectedDisplay_->displayID) : std::nullopt;
        // The frame is moved into a main-queue block, so the preview updates in a later loop item.
        platform::RunLoop::main().async([preview = capturePreview(), handed = std::move(*frame)]() mutable {
            preview.updateFrame(handed);
        });
    }
}

platform::Task<> ScreenRecorder::stopRecording() {
    const auto keep = weak_from_this().lock();
    const auto turn = co_await requests_.enter();
    co_await stopWithinTurn();
}

platform::Task<> ScreenRecorder::stopWithinTurn() {
    // Cleared even when nothing runs, so the next start never matches the old display.
    recordingOnDisplay = 0;
    if (!isRunning) co_return;
    // Cleared before the await, so a start that enters later sees the stream as stopped.
    isRunning = false;
    co_await captureEngine->endCapture();
}

}  // namespace vantorel
