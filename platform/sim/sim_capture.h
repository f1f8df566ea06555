#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screencapture/screen_capture.h"
#include "platform/sim/sim_desktop.h"

namespace platform::sim {

class SimCaptureStream;

// Failures a test can ask the simulated capture for.
struct SimCaptureFaults {
    bool makeStreamFails = false;  // makeStream gives no stream
    bool addOutputFails = false;   // addStreamOutput throws
    bool stopFails = false;        // stopCapture fails and the stream goes on
    bool updateFails = false;      // updateConfiguration and updateContentFilter fail
};

// One stream the program made, as the desktop saw it. Main thread only, except
// `released`, which the stream sets from whichever thread lets it go.
struct SimStreamRecord {
    ContentFilter filter;
    StreamConfiguration configuration;
    bool outputAdded = false;
    bool started = false;
    bool stopped = false;
    std::atomic<bool> released{false};
    int completeSamples = 0;
    int idleSamples = 0;
    int skippedSamples = 0;  // not made because queueDepth samples were still in flight
    int configurationUpdates = 0;
    int filterUpdates = 0;

    bool running() const { return started && !stopped && !released.load(); }
};

// What the capture service and its streams share: the desktop, the faults, the records.
struct SimCaptureState {
    explicit SimCaptureState(SimDesktop& d) : desktop(d) {}
    SimDesktop& desktop;
    SimCaptureFaults faults;
    std::vector<std::shared_ptr<SimStreamRecord>> records;
    std::vector<std::weak_ptr<SimCaptureStream>> streams;
};

// The capture service of the simulated desktop. Content queries answer with the connected
// screens and the running applications (no windows are listed), and fail while the
// Screen Recording permission is denied. Streams capture what the screen shows
// (SimDesktop::composeScreen) on the main loop's virtual clock; see SimCaptureStream.
class SimCapture final : public ScreenCapture {
public:
    static constexpr const char* kPermissionDenied =
        "The application is not allowed to record the screen (Screen Recording permission denied).";
    static constexpr const char* kOutputRefused = "The stream could not add the output.";
    static constexpr const char* kStopRefused = "The stream could not be stopped.";
    static constexpr const char* kUpdateRefused = "The stream rejected the new settings.";
    static constexpr const char* kDisplayGone = "The display being captured is no longer available.";
    static constexpr const char* kNoDisplay = "There is no display to capture.";

    explicit SimCapture(SimDesktop& desktop) : state_(std::make_shared<SimCaptureState>(desktop)) {}

    Future<ShareableContent> shareableContent(bool excludingDesktopWindows,
                                              bool onScreenWindowsOnly) override;
    StreamRef makeStream(ContentFilter filter, StreamConfiguration configuration,
                         std::shared_ptr<StreamDelegate> delegate) override;

    SimCaptureFaults& faults() { return state_->faults; }
    // Every stream made so far, in the order made.
    const std::vector<std::shared_ptr<SimStreamRecord>>& streams() const { return state_->records; }
    std::size_t runningStreamCount() const;
    // Stops every running stream with an error of that description (its delegate hears of
    // it on the stream's sample queue). How many streams it stopped.
    std::size_t failRunningStreams(const std::string& description);

private:
    std::shared_ptr<SimCaptureState> state_;
};

}  // namespace platform::sim
