// The recorder's talk with the capture system about what can be captured and how.

#include <exception>
#include <string>
#include <utility>

#include "platform/base/output.h"
#include "platform/desktop/bundle.h"
#include "platform/platform.h"
#include "platform/screencapture/capture_error.h"
#include "platform/screencapture/screen_capture.h"
#include "src/capture/screen_recorder.h"

namespace vantorel {

namespace {

// Text of the CaptureError reported when the platform offers no screen capture.
constexpr const char* kNoCaptureService = "Screen capture is not available on this desktop.";

// The shareable-content query of the reload and of the probe: desktop windows included,
// on-screen windows only.
platform::Future<platform::ShareableContent> queryShareableContent() {
    if (platform::ScreenCapture* capture = platform::current().screenCapture)
        return capture->shareableContent(false, true);
    // An already failed future lets callers treat a missing service like a failed query: the
    // reload prints the message and the probe answers false.
    auto [promise, future] = platform::makeCompletion<platform::ShareableContent>();
    promise.fail(std::make_exception_ptr(platform::CaptureError(kNoCaptureService)));
    return std::move(future);
}

}  // namespace

platform::Task<> ScreenRecorder::reloadShareableContent() {
    // Keeps the recorder alive across the await when a shared owner exists.
    const auto keep = weak_from_this().lock();
    platform::ShareableContent content;
    std::exception_ptr error;
    try {
        content = co_await queryShareableContent();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        platform::printLine("Failed to get the shareable content: " + platform::localizedDescription(error));
        co_return;
    }
    // The lists are replaced only on success; a failure leaves the previous ones.
    availableDisplays = std::move(content.displays);
    availableApps = std::move(content.applications);
    // An existing selection is kept as it is; only a missing one is filled from the new list, and
    // that assignment also pushes settings while running.
    if (!selectedDisplay_) {
        setSelectedDisplay(availableDisplays.empty()
                               ? std::nullopt
                               : std::optional<CaptureDisplay>(availableDisplays.front()));
    }
}

platform::Task<bool> ScreenRecorder::probeRecordingPermission() {
    // The content is discarded; the probe changes none of the recorder's lists.
    bool granted = true;
    try {
        (void)co_await queryShareableContent();
    } catch (...) {
        granted = false;
    }
    co_return granted;
}

std::optional<platform::ContentFilter> ScreenRecorder::makeContentFilter() const {
    if (!selectedDisplay_) return std::nullopt;
    platform::ContentFilter filter;
    filter.display = *selectedDisplay_;
    const platform::Bundle* bundle = platform::current().bundle;
    // Without a bundle or with an empty identifier, no application is excluded.
    const std::string own = bundle ? bundle->bundleIdentifier() : std::string();
    if (!own.empty()) {
        // Matches against the applications of the last successful query; before any query the
        // filter excludes nothing.
        for (const auto& app : availableApps)
            if (app.bundleIdentifier == own) filter.excludedApplications.push_back(app);
    }
    return filter;
}

platform::StreamConfiguration ScreenRecorder::makeStreamConfiguration() const {
    platform::StreamConfiguration configuration;
    configuration.showsCursor = false;
    if (selectedDisplay_) {
        const int scale = captureScale();
        // Example: a 1440 x 900 display at scale 2 asks for 2880 x 1800 pixels; without a selected
        // display the size keeps its defaults.
        configuration.width = selectedDisplay_->width * scale;
        configuration.height = selectedDisplay_->height * scale;
    }
    // An interval of 1/rate seconds: rate 5 gives 1/5 s, rate 25 gives 1/25 s between frames at
    // least.
    configuration.minimumFrameInterval = platform::TimeValue{1, static_cast<std::int32_t>(priorityFrameRate)};
    configuration.queueDepth = 4;
    return configuration;
}

void ScreenRecorder::pushStreamSettings() {
    // Settings changed while stopped need no push, since each start builds its configuration and
    // filter afresh.
    if (!isRunning) return;
    // Expired when no shared owner holds the recorder; then no task is spawned.
    if (weak_from_this().expired()) return;
    // The task runs detached and holds only a weak reference, so it never keeps the recorder
    // alive.
    platform::spawn(applyCurrentSettings(weak_from_this()));
}

platform::Task<> ScreenRecorder::applyCurrentSettings(std::weak_ptr<ScreenRecorder> weak) {
    std::shared_ptr<CaptureEngine> engine;
    std::optional<platform::ContentFilter> filter;
    platform::StreamConfiguration configuration;
    {
        // The strong reference ends with this block, so only the engine is held during the await.
        const auto self = weak.lock();
        if (!self) co_return;
        filter = self->makeContentFilter();
        // No selected display means no settings are sent.
        if (!filter) co_return;
        configuration = self->makeStreamConfiguration();
        engine = self->captureEngine;
    }
    co_await engine->applyStreamSettings(std::move(configuration), std::move(*filter));
}

}  // namespace vantorel
