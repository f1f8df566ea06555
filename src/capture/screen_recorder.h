#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/runloop/task.h"
#include "src/capture/capture_display.h"
#include "src/scene/capture_preview.h"

namespace vantorel {

struct CapturedFrame;

// The owner of screen capture, one per program, made by the status-bar controller and
// confined to the main thread.
//
// For now it offers what the display engine needs from it: the content query with its
// list of capture displays, the start and stop requests, the preview component and the
// last frame. The stream itself (content filter, configuration, frame loop) comes with the
// capture engine; until then the requests are recorded and complete at once.
class ScreenRecorder {
public:
    // A start request as the engine made it.
    struct StartRequest {
        bool lowRate = true;
        std::optional<CaptureDisplay> display;
    };

    // Queries the shareable content again; afterwards availableDisplays holds its displays.
    platform::Task<> reloadShareableContent();
    // (Re)starts capture of `display` at 5 (lowRate) or 25 frames per second.
    platform::Task<> startRecording(bool lowRate, std::optional<CaptureDisplay> display);
    platform::Task<> stopRecording();

    // The preview component; made on first read and shared by every copy handed out.
    CapturePreview capturePreview();

    // The capture displays of the last successful content query.
    std::vector<CaptureDisplay> availableDisplays;
    // The last complete frame; absent until the first one arrives.
    std::shared_ptr<const CapturedFrame> lastFrame;

    // The requests made so far, in order.
    std::uint64_t contentReloads = 0;
    std::vector<StartRequest> startRequests;
    std::uint64_t stopRequests = 0;

private:
    std::optional<CapturePreview> preview_;
};

}  // namespace vantorel
