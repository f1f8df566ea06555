#include "src/capture/screen_recorder.h"

namespace vantorel {

platform::Task<> ScreenRecorder::reloadShareableContent() {
    ++contentReloads;
    co_return;
}

platform::Task<> ScreenRecorder::startRecording(bool lowRate, std::optional<CaptureDisplay> display) {
    startRequests.push_back(StartRequest{lowRate, display});
    co_return;
}

platform::Task<> ScreenRecorder::stopRecording() {
    ++stopRequests;
    co_return;
}

CapturePreview ScreenRecorder::capturePreview() {
    if (!preview_) preview_.emplace();
    return *preview_;
}

}  // namespace vantorel
