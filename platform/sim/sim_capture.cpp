/*
 * Implements the simulated capture service over state shared with its streams. Content queries
 * read the desktop's screens and running applications. makeStream stores a record and a weak
 * handle for each stream. The test helpers count running streams from the records and fail them
 * through the handles.
 */
#include "platform/sim/sim_capture.h"

#include <cmath>

#include "platform/screencapture/capture_error.h"
#include "platform/sim/sim_capture_stream.h"

namespace platform::sim {

Future<ShareableContent> SimCapture::shareableContent(bool /*excludingDesktopWindows*/,
                                                      bool /*onScreenWindowsOnly*/) {
    auto [promise, future] = makeCompletion<ShareableContent>();
    const SimDesktop& desktop = state_->desktop;
    // The future is settled before it is returned: failed here, or fulfilled below.
    if (!desktop.screenRecordingPermitted()) {
        promise.fail(std::make_exception_ptr(CaptureError(kPermissionDenied)));
        return std::move(future);
    }
    ShareableContent content;
    for (const auto& s : desktop.screens()) {
        const Rect f = s->frame();
        // Width and height are the frame's point size rounded to the nearest integer, so a width
        // of 1439.6 gives 1440.
        content.displays.push_back(ShareableDisplay{s->displayId(), static_cast<int>(std::lround(f.width())),
                                                    static_cast<int>(std::lround(f.height())), f});
    }
    for (const auto& a : desktop.runningApps())
        content.applications.push_back(ShareableApplication{a->bundleIdentifier().value_or(std::string()),
                                                            a->name(), a->processIdentifier()});
    promise.fulfill(std::move(content));
    return std::move(future);
}

StreamRef SimCapture::makeStream(ContentFilter filter, StreamConfiguration configuration,
                                 std::shared_ptr<StreamDelegate> delegate) {
    // The fault check comes first, so a refused stream leaves no record.
    if (state_->faults.makeStreamFails) return nullptr;
    auto record = std::make_shared<SimStreamRecord>();
    record->filter = filter;
    record->configuration = configuration;
    state_->records.push_back(record);
    auto stream = std::make_shared<SimCaptureStream>(state_, std::move(record), std::move(filter),
                                                     std::move(configuration), std::move(delegate));
    // Expired handles are pruned each time a stream is made, so the list does not keep growing
    // with released streams.
    std::erase_if(state_->streams, [](const auto& weak) { return weak.expired(); });
    state_->streams.push_back(stream);
    return stream;
}

std::size_t SimCapture::runningStreamCount() const {
    std::size_t n = 0;
    for (const auto& r : state_->records)
        if (r->running()) ++n;
    return n;
}

std::size_t SimCapture::failRunningStreams(const std::string& description) {
    std::size_t n = 0;
    // The loop walks a copy, so a change to state_->streams during failWithError cannot invalidate
    // it.
    const auto streams = state_->streams;
    for (const auto& weak : streams)
        if (const auto s = weak.lock(); s && s->failWithError(description)) ++n;
    return n;
}

}  // namespace platform::sim
