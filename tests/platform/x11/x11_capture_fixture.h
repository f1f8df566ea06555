#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/imaging/image.h"
#include "platform/imaging/pixel_box.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/serial_queue.h"
#include "platform/runloop/task.h"
#include "platform/screencapture/capture_error.h"
#include "platform/screencapture/stream.h"
#include "platform/x11/capture/x11_capture.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "tests/platform/x11/x11_session.h"

namespace vantorel::testing {

inline constexpr const char* kOwnBundleIdentifier = "org.pellworth.Vantorel";

// What a stream handed its output and its delegate; safe from any thread. It holds the
// last `kept` complete frames; with `takesIdle` false it asks for no idle samples.
class SampleRecorder final : public platform::StreamOutput, public platform::StreamDelegate {
public:
    explicit SampleRecorder(std::size_t kept = SIZE_MAX, bool takesIdle = true)
        : kept(kept), takesIdle(takesIdle) {}

    bool takesIdleSamples() const override { return takesIdle; }

    void didOutputSampleBuffer(platform::Stream&, const platform::SampleBufferRef& sample,
                               platform::StreamOutputType) override {
        const platform::Dictionary* info =
            sample->attachments ? sample->attachments->front().dictionary() : nullptr;
        const auto status = info ? info->find(platform::frame_info::kStatus) : decltype(info->end()){};
        std::lock_guard lock(mutex_);
        if (info && status != info->end() &&
            status->second.toInteger() == static_cast<std::int64_t>(platform::FrameStatus::Complete)) {
            ++complete_;
            frames_.push_back(sample->imageBuffer->image());
            if (frames_.size() > kept) frames_.erase(frames_.begin());
        } else {
            ++idle_;
        }
    }
    void didStopWithError(platform::Stream&, std::exception_ptr error) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(platform::localizedDescription(error));
    }

    std::size_t completeCount() const {
        std::lock_guard lock(mutex_);
        return complete_;
    }
    int idleCount() const {
        std::lock_guard lock(mutex_);
        return idle_;
    }
    platform::ImageRef lastFrame() const {
        std::lock_guard lock(mutex_);
        return frames_.empty() ? nullptr : frames_.back();
    }
    std::vector<platform::ImageRef> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<std::string> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    const std::size_t kept;
    const bool takesIdle;
    std::vector<platform::ImageRef> frames_;
    std::size_t complete_ = 0;
    int idle_ = 0;
    std::vector<std::string> errors_;
};

// A main loop on the real clock with the capturing connection attached to it, the
// program's side of a capture test.
class CaptureProgram {
public:
    explicit CaptureProgram(const std::string& display)
        : loop_(clock_),
          connection_(display.c_str()),
          screens_(connection_),
          applications_(connection_),
          capture_(connection_, screens_, applications_, kOwnBundleIdentifier) {
        platform::RunLoop::installMain(&loop_);
        connection_.setLostHandler([](const std::string&) {});
        connection_.attach(loop_);
    }
    ~CaptureProgram() {
        connection_.detach();
        platform::RunLoop::installMain(nullptr);
    }

    platform::RunLoop& loop() { return loop_; }
    platform::x11::X11Connection& connection() { return connection_; }
    platform::x11::X11Capture& capture() { return capture_; }

    // Runs the loop until `condition` holds or the limit passes; whether it holds.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = X11Session::kLimit) {
        const auto deadline = X11Session::Clock::now() + limit;
        const auto tick = loop_.scheduleTimer(0.005, true, [](platform::Timer&) {});
        loop_.runUntilCondition([&] { return condition() || X11Session::Clock::now() > deadline; });
        tick->invalidate();
        return condition();
    }

    platform::ShareableContent content() {
        std::optional<platform::ShareableContent> got;
        platform::Future<platform::ShareableContent> future = capture_.shareableContent(false, true);
        EXPECT_TRUE(future.isReady());
        auto task = [&]() -> platform::Task<> { got = co_await std::move(future); };
        platform::spawn(task());
        runUntil([&] { return got.has_value(); });
        return got.value_or(platform::ShareableContent{});
    }

    // A started stream of that display at that size and rate, its samples going to `recorder`
    // on `queue`.
    platform::StreamRef start(const platform::ShareableDisplay& display, int width, int height, int rate,
                              const std::shared_ptr<SampleRecorder>& recorder,
                              const std::shared_ptr<platform::SerialQueue>& queue) {
        platform::ContentFilter filter;
        filter.display = display;
        filter.excludedApplications.push_back(
            platform::ShareableApplication{kOwnBundleIdentifier, "Vantorel", 0});
        platform::StreamConfiguration configuration;
        configuration.width = width;
        configuration.height = height;
        configuration.minimumFrameInterval = platform::TimeValue{1, rate};
        configuration.queueDepth = 4;
        configuration.showsCursor = false;
        platform::StreamRef stream = capture_.makeStream(filter, configuration, recorder);
        if (!stream) return nullptr;
        stream->addStreamOutput(recorder, platform::StreamOutputType::Screen, queue);
        (void)stream->startCapture();
        return stream;
    }

    // A window made on the capturing connection, one colour, mapped; not yet viewable.
    xcb_window_t programWindow(int x, int y, int width, int height, std::uint32_t pixel,
                               bool overrideRedirect) {
        xcb_connection_t* c = connection_.xcb();
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {pixel, overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, connection_.root(), std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (!overrideRedirect) {
            // Placed where the user asked: the window manager keeps the position.
            std::uint32_t hints[18] = {1u | 2u, std::uint32_t(x), std::uint32_t(y), std::uint32_t(width),
                                       std::uint32_t(height)};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                                32, 18, hints);
        }
        xcb_map_window(c, w);
        connection_.flush();
        return w;
    }

private:
    platform::RealClock clock_;
    platform::RunLoop loop_;
    platform::x11::X11Connection connection_;
    platform::x11::X11ScreenList screens_;
    platform::x11::X11Applications applications_;
    platform::x11::X11Capture capture_;
};

// A window's rectangle in root pixels, seen from `connection`; empty when it is gone.
struct RootRect {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};
RootRect rootRect(platform::x11::X11Connection& connection, xcb_window_t window);
bool isViewable(platform::x11::X11Connection& connection, xcb_window_t window);

// The screen as the server shows it (the root with all that is on it), `width` x `height`
// pixels from its top left, in a frame's R, G, B, A; empty when it cannot be read.
std::vector<platform::Rgba8> screenPixels(platform::x11::X11Connection& connection, int width, int height);
// How many pixels of `box` differ between a frame and the screen's pixels (`width` a row).
int differingPixels(const platform::Image& frame, const std::vector<platform::Rgba8>& screen, int width,
                    const platform::PixelBox& box);

// A one-colour terminal: background, text and cursor all of that colour.
pid_t solidXterm(X11Session& session, const std::string& cls, const std::string& colour,
                 const std::string& geometry);

}  // namespace vantorel::testing
