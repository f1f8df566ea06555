/*
 * Gives minimal desktop services: fixed answers, refusals that carry a message, and a capture path
 * that lists monitors from the screen list. Its streams start and stop but never deliver frames.
 */
#include "platform/x11/x11_interim_services.h"

#include <unistd.h>

#include <cmath>

#include "platform/desktop/screen.h"
#include "platform/runloop/completion.h"
#include "platform/screencapture/stream.h"
#include "platform/x11/x11_screen_list.h"

namespace platform::x11 {

namespace {

// A token with no state. The callback handed to observeActiveSpaceChange is dropped, so it never
// runs.
class NoToken final : public ObserverToken {};

// A future completed before it is returned; every SilentStream operation answers with one.
Future<void> done() {
    auto [promise, future] = makeCompletion<void>();
    promise.fulfill();
    return std::move(future);
}

// Keeps the output and queue it is given but never schedules anything on them, so no sample ever
// reaches the output.
class SilentStream final : public Stream {
public:
    SilentStream(std::shared_ptr<StreamDelegate> delegate) : delegate_(std::move(delegate)) {}
    void addStreamOutput(std::shared_ptr<StreamOutput> output, StreamOutputType,
                         std::shared_ptr<SerialQueue> queue) override {
        output_ = std::move(output);
        queue_ = std::move(queue);
    }
    Future<void> startCapture() override { return done(); }
    Future<void> stopCapture() override { return done(); }
    Future<void> updateConfiguration(StreamConfiguration) override { return done(); }
    Future<void> updateContentFilter(ContentFilter) override { return done(); }

private:
    std::shared_ptr<StreamDelegate> delegate_;
    std::shared_ptr<StreamOutput> output_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace

// This process's real pid, taken from getpid.
std::int32_t InterimProgramApplication::processIdentifier() const { return static_cast<std::int32_t>(getpid()); }

ObserverTokenRef InterimWorkspace::observeActiveSpaceChange(std::function<void()>) {
    return std::make_shared<NoToken>();
}

// Defers to the screen list, so the main display id matches the ids the screen list gives out.
std::uint32_t InterimWindowServer::mainDisplayID() const { return screens_.primaryDisplayId(); }

bool InterimLoginItems::registerApp(std::string* error) {
    // The error pointer may be null; the call fails either way.
    if (error) *error = "starting at login is not available on this desktop yet";
    return false;
}

bool InterimLoginItems::unregisterApp(std::string* error) {
    if (error) *error = "starting at login is not available on this desktop yet";
    return false;
}

Future<ShareableContent> InterimCapture::shareableContent(bool, bool) {
    ShareableContent content;
    for (const auto& screen : screens_.screens()) {
        ShareableDisplay d;
        const auto& info = screen->deviceDescription();
        // The display id comes from the NSScreenNumber entry of the screen's description. If that
        // entry is missing or is not an integer, the display keeps its default id.
        if (const auto it = info.find("NSScreenNumber"); it != info.end())
            if (const auto n = it->second.toInteger()) d.displayID = static_cast<std::uint32_t>(*n);
        d.frame = screen->frame();
        // The size is the frame in points, rounded with no scale factor applied: a frame 1439.6
        // wide gives 1440.
        d.width = static_cast<int>(std::lround(d.frame.width()));
        d.height = static_cast<int>(std::lround(d.frame.height()));
        content.displays.push_back(d);
    }
    auto [promise, future] = makeCompletion<ShareableContent>();
    promise.fulfill(std::move(content));
    return std::move(future);
}

StreamRef InterimCapture::makeStream(ContentFilter, StreamConfiguration, std::shared_ptr<StreamDelegate> delegate) {
    // The filter and configuration are discarded; only the delegate is kept.
    return std::make_shared<SilentStream>(std::move(delegate));
}

}  // namespace platform::x11
