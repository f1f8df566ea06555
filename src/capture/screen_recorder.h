#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/runloop/task.h"
#include "platform/screencapture/content_filter.h"
#include "platform/screencapture/shareable_content.h"
#include "platform/screencapture/stream_configuration.h"
#include "src/app/content_view.h"
#include "src/capture/capture_display.h"
#include "src/capture/capture_engine.h"
#include "src/capture/captured_frame.h"
#include "src/capture/frame_changes.h"
#include "src/capture/frame_stream.h"
#include "src/capture/request_gate.h"
#include "src/scene/capture_preview.h"

namespace vantorel {

// The owner of screen capture, one per program, made by the status-bar controller and
// confined to the main thread: the shareable content and the selected display, the one
// capture stream (started, restarted at another rate, stopped) through its engine, the
// frame loop that keeps the last frame and hands every frame to the preview, and the
// preview component itself.
//
// Start and stop requests take their turn one at a time (a request that waits for a stop
// holds its turn until it has started its stream or given up), so that at most one stream
// runs and every frame loop ends.
class ScreenRecorder : public std::enable_shared_from_this<ScreenRecorder> {
public:
    static constexpr std::int64_t kLowFrameRate = 5;
    // A last frame older than this makes the next start request restart the stream.
    static constexpr double kStaleFrameSeconds = 1.0;

    ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // (Re)starts capture of `display` (or of the selected display) at 5 (lowRate) or 25
    // frames per second. Returns at once when it starts nothing; otherwise runs the frame
    // loop of the stream it started and returns when that stream ends.
    platform::Task<> startRecording(bool lowRate, std::optional<CaptureDisplay> display);
    // Returns once the engine has stopped the stream.
    platform::Task<> stopRecording();

    // Queries the shareable content again: on success the display and application lists
    // are replaced (and the first display is selected while none is); on failure
    // "Failed to get the shareable content: " and the description are printed.
    platform::Task<> reloadShareableContent();
    // Whether the shareable-content query succeeds (the Screen Recording permission).
    platform::Task<bool> probeRecordingPermission();

    // A filter on the selected display without the program's own application; none
    // without a selected display.
    std::optional<platform::ContentFilter> makeContentFilter() const;
    platform::StreamConfiguration makeStreamConfiguration() const;
    // Run by every assignment of the selected display: while running, a task hands fresh
    // settings to the engine.
    void pushStreamSettings();

    // The preview component; made on first read and shared by every copy handed out.
    CapturePreview capturePreview();
    // The current display's backing scale as a whole number; 2 without one.
    int captureScale() const;

    const std::optional<CaptureDisplay>& selectedDisplay() const { return selectedDisplay_; }
    void setSelectedDisplay(std::optional<CaptureDisplay> display);

    // --- fields ---
    // The root-view copy, handed over at start-up; read by captureScale.
    std::optional<ContentView> contentView;
    // True from the moment a new stream was made until it is stopped or ends with an error.
    bool isRunning = false;
    std::vector<platform::ShareableApplication> availableApps;
    // The capture displays of the last successful content query.
    std::vector<CaptureDisplay> availableDisplays;
    const std::shared_ptr<CaptureEngine> captureEngine;
    // The rate of the last start request that did not return at once.
    std::int64_t priorityFrameRate = kLowFrameRate;
    // The newest frame, stamped with the selected display's id when it arrived; kept after
    // its stream ends.
    std::optional<CapturedFrame> lastFrame;
    // The display of the stream started last; 0 after a stop.
    std::uint32_t recordingOnDisplay = 94;

    // What the latest frames told of where they changed.
    FrameChanges frameChanges;

private:
    // The stop steps, within a turn.
    platform::Task<> stopWithinTurn();
    // The frame loop of one stream.
    platform::Task<> runFrameLoop(std::shared_ptr<FrameStream> frames, std::uint64_t generation);
    static platform::Task<> applyCurrentSettings(std::weak_ptr<ScreenRecorder> recorder);

    std::optional<CaptureDisplay> selectedDisplay_;
    std::optional<CapturePreview> preview_;
    RequestGate requests_;
    // Counts the streams started; tells the frame loop of the current stream from older ones.
    std::uint64_t generation_ = 0;
};

}  // namespace vantorel
