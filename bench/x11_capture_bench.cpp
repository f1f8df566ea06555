// Screen capture on a real X server (Xvfb): one frame of a 1920 x 1080 and of a 2880 x 1800
// monitor, composed on the server from a dozen windows over the desktop background and
// fetched into an image with MIT-SHM, the same frame with only a small box drawn again, and
// one idle sample of a stream whose screen did not
// change (the cost of a static screen, five times a second).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/serial_queue.h"
#include "platform/x11/x11_applications.h"
#include "platform/x11/x11_capture.h"
#include "platform/x11/x11_capture_context.h"
#include "platform/x11/x11_screen_list.h"
#include "platform/x11/x11_stream.h"
#include "platform/x11/x11_stream_composer.h"
#include "tests/platform/x11/x11_session.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using namespace platform::x11;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// Two monitors side by side on one X screen, a dozen client windows across them.
struct CaptureDesktop {
    X11Session session{X11Session::Options{.width = 4800, .height = 1800, .windowManager = false}};
    platform::RealClock clock;
    platform::RunLoop loop{clock};
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenList> screens;
    std::unique_ptr<X11Applications> applications;

    CaptureDesktop() {
        session.run({"xrandr", "--setmonitor", "small", "1920/508x1080/286+0+0", "screen"});
        session.run({"xrandr", "--setmonitor", "large", "2880/762x1800/476+1920+0", "none"});
        for (int i = 0; i < 12; ++i) {
            TestWindow w;
            w.x = 150 + 380 * i;
            w.y = 60 + 70 * i;
            w.width = 700;
            w.height = 500;
            w.overrideRedirect = true;
            w.make(session.probe());
        }
        platform::RunLoop::installMain(&loop);
        connection = std::make_unique<X11Connection>(session.display().c_str());
        connection->attach(loop);
        screens = std::make_unique<X11ScreenList>(*connection);
        applications = std::make_unique<X11Applications>(*connection);
    }
    ~CaptureDesktop() {
        applications.reset();
        screens.reset();
        connection.reset();
        platform::RunLoop::installMain(nullptr);
    }
};

CaptureDesktop& desktop() {
    static CaptureDesktop d;
    return d;
}

// The monitor as wide as the benchmark's argument; none (the benchmark skipped) without one.
std::optional<CaptureMonitor> monitorOfWidth(X11CaptureContext& context, benchmark::State& state) {
    for (const auto& m : context.monitors())
        if (m.pixels.width == state.range(0)) return m;
    state.SkipWithError("no monitor of that width");
    return std::nullopt;
}

void BM_X11CaptureFrame(benchmark::State& state) {
    CaptureDesktop& d = desktop();
    X11CaptureContext context(*d.connection, *d.screens, *d.applications, "bench");
    const std::optional<CaptureMonitor> monitor = monitorOfWidth(context, state);
    if (!monitor) return;
    X11CaptureWindows& windows = context.startCapturingWindows();
    X11StreamComposer composer(*d.connection, context.extensions(), monitor->pixels.width,
                               monitor->pixels.height);
    for (auto _ : state) {
        windows.refresh();
        composer.compose(monitor->pixels, windows);
        const platform::ImageRef image = composer.collect(composer.fetch());
        benchmark::DoNotOptimize(image);
        if (!image) state.SkipWithError("no frame");
    }
    state.SetLabel(std::to_string(monitor->pixels.width) + "x" + std::to_string(monitor->pixels.height) +
                   ", " + std::to_string(windows.layers().size()) + " windows");
}
BENCHMARK(BM_X11CaptureFrame)->Arg(1920)->Arg(2880)->Unit(benchmark::kMillisecond);

// A frame of which only a 200 x 50 box was drawn again (a line of a terminal): the box
// composed, fetched and converted, the rest brought over from the frame before.
void BM_X11CaptureDamagedBox(benchmark::State& state) {
    CaptureDesktop& d = desktop();
    X11CaptureContext context(*d.connection, *d.screens, *d.applications, "bench");
    const std::optional<CaptureMonitor> monitor = monitorOfWidth(context, state);
    if (!monitor) return;
    X11CaptureWindows& windows = context.startCapturingWindows();
    X11StreamComposer composer(*d.connection, context.extensions(), monitor->pixels.width,
                               monitor->pixels.height);
    windows.refresh();
    composer.compose(monitor->pixels, windows);
    platform::ImageRef last = composer.collect(composer.fetch());
    const std::vector<platform::PixelBox> box{platform::PixelBox{400, 300, 600, 350}};
    for (auto _ : state) {
        composer.compose(monitor->pixels, windows, &box);
        last = composer.collect(composer.fetch(box));
        benchmark::DoNotOptimize(last);
        if (!last) state.SkipWithError("no frame");
    }
    state.SetLabel(std::to_string(monitor->pixels.width) + "x" + std::to_string(monitor->pixels.height));
}
BENCHMARK(BM_X11CaptureDamagedBox)->Arg(1920)->Arg(2880)->Unit(benchmark::kMillisecond);

// What a stream's timer costs while nothing changes: the monitor looked up, the window
// list found clean, an idle sample made and delivered on its queue.
void BM_X11CaptureIdleSample(benchmark::State& state) {
    CaptureDesktop& d = desktop();
    X11Capture capture(*d.connection, *d.screens, *d.applications, "bench");
    struct Count final : platform::StreamOutput {
        int samples = 0;
        void didOutputSampleBuffer(platform::Stream&, const platform::SampleBufferRef&,
                                   platform::StreamOutputType) override {
            ++samples;
        }
    };
    auto output = std::make_shared<Count>();
    auto queue = std::make_shared<platform::SerialQueue>("capture");
    platform::ContentFilter filter;
    filter.display.displayID = 1;
    platform::StreamConfiguration configuration;
    configuration.width = 1920;
    configuration.height = 1080;
    configuration.minimumFrameInterval = {10, 1};  // the benchmark makes the samples itself
    auto stream = std::static_pointer_cast<X11Stream>(capture.makeStream(filter, configuration, nullptr));
    stream->addStreamOutput(output, platform::StreamOutputType::Screen, queue);
    (void)stream->startCapture();
    stream->produce();  // the first sample is complete
    d.loop.runUntilIdle();
    const int completeBefore = stream->counts().complete;
    for (auto _ : state) {
        stream->produce();
        d.loop.runUntilIdle();
    }
    if (stream->counts().complete != completeBefore) state.SkipWithError("the screen changed");
    state.SetLabel(std::to_string(stream->counts().idle) + " idle samples");
}
BENCHMARK(BM_X11CaptureIdleSample)->Unit(benchmark::kMicrosecond);

}  // namespace
