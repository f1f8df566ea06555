// Screen capture on a real X server (Xvfb): one frame of a 1920 x 1080, a 2880 x 1800 and a
// 3840 x 2160 monitor, composed on the server from the client windows over it and made into
// an image, the same frame with only a small box drawn again, and one idle sample of a
// stream whose screen did not change (the cost of a static screen, five times a second).
// Beside them, what no capture can go below: the monitor's pixels fetched whole from a
// pixmap with MIT-SHM GetImage, and a frame's bytes copied once.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/serial_queue.h"
#include "platform/x11/capture/x11_capture.h"
#include "platform/x11/capture/x11_capture_context.h"
#include "platform/x11/capture/x11_stream.h"
#include "platform/x11/capture/x11_stream_composer.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/connection/x11_shared_memory.h"
#include "platform/x11/desktop/x11_applications.h"
#include "platform/x11/desktop/x11_screen_list.h"
#include "tests/platform/x11/x11_session.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using namespace platform::x11;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// Three monitors side by side on one X screen: a dozen client windows in a staircase over
// the first two, six more over the third.
struct CaptureDesktop {
    X11Session session{X11Session::Options{.width = 8640, .height = 2160, .windowManager = false}};
    platform::RealClock clock;
    platform::RunLoop loop{clock};
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenList> screens;
    std::unique_ptr<X11Applications> applications;
    std::unique_ptr<X11CaptureContext> context;
    // The composers, one for each monitor's width, made at their first use.
    std::map<int, std::unique_ptr<X11StreamComposer>> composers;

    CaptureDesktop() {
        session.run({"xrandr", "--setmonitor", "small", "1920/508x1080/286+0+0", "screen"});
        session.run({"xrandr", "--setmonitor", "large", "2880/762x1800/476+1920+0", "none"});
        session.run({"xrandr", "--setmonitor", "huge", "3840/1016x2160/572+4800+0", "none"});
        const auto window = [&](int x, int y) {
            TestWindow w;
            w.x = x;
            w.y = y;
            w.width = 700;
            w.height = 500;
            w.overrideRedirect = true;
            w.make(session.probe());
        };
        for (int i = 0; i < 12; ++i) window(150 + 380 * i, 60 + 70 * i);
        for (int i = 0; i < 6; ++i) window(5000 + 560 * i, 200 + 250 * i);
        platform::RunLoop::installMain(&loop);
        connection = std::make_unique<X11Connection>(session.display().c_str());
        connection->attach(loop);
        screens = std::make_unique<X11ScreenList>(*connection);
        applications = std::make_unique<X11Applications>(*connection);
        context = std::make_unique<X11CaptureContext>(*connection, *screens, *applications, "bench");
        context->startCapturingWindows().refresh();
    }
    ~CaptureDesktop() {
        composers.clear();
        context.reset();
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

// The monitor as wide as the benchmark's argument and its composer; none (the benchmark
// skipped) without one.
struct Capturing {
    CaptureMonitor monitor;
    X11StreamComposer* composer = nullptr;
};
std::optional<Capturing> capturing(benchmark::State& state) {
    CaptureDesktop& d = desktop();
    for (const auto& m : d.context->monitors()) {
        if (m.pixels.width != state.range(0)) continue;
        auto& composer = d.composers[m.pixels.width];
        if (!composer)
            composer = std::make_unique<X11StreamComposer>(*d.connection, d.context->extensions(),
                                                           m.pixels.width, m.pixels.height);
        state.SetLabel(std::to_string(m.pixels.width) + "x" + std::to_string(m.pixels.height));
        return Capturing{m, composer.get()};
    }
    state.SkipWithError("no monitor of that width");
    return std::nullopt;
}

void BM_X11CaptureFrame(benchmark::State& state) {
    const std::optional<Capturing> capture = capturing(state);
    if (!capture) return;
    X11CaptureWindows& windows = desktop().context->windows();
    for (auto _ : state) {
        windows.refresh();
        capture->composer->compose(capture->monitor.pixels, windows);
        const platform::ImageRef image = capture->composer->collect(capture->composer->fetch());
        benchmark::DoNotOptimize(image);
        if (!image) state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_X11CaptureFrame)->Arg(1920)->Arg(2880)->Arg(3840)->Unit(benchmark::kMillisecond);

// A frame of which only a 200 x 50 box was drawn again (a line of a terminal): the box
// composed and converted, the rest brought over from the frame before.
void BM_X11CaptureDamagedBox(benchmark::State& state) {
    const std::optional<Capturing> capture = capturing(state);
    if (!capture) return;
    X11CaptureWindows& windows = desktop().context->windows();
    X11StreamComposer& composer = *capture->composer;
    windows.refresh();
    composer.compose(capture->monitor.pixels, windows);
    platform::ImageRef last = composer.collect(composer.fetch());
    const std::vector<platform::PixelBox> box{platform::PixelBox{400, 300, 600, 350}};
    for (auto _ : state) {
        composer.compose(capture->monitor.pixels, windows, &box);
        last = composer.collect(composer.fetch(box));
        benchmark::DoNotOptimize(last);
        if (!last) state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_X11CaptureDamagedBox)->Arg(1920)->Arg(2880)->Arg(3840)->Unit(benchmark::kMillisecond);

// The floor: a pixmap of the monitor's size, which a client window was copied into,
// fetched whole into one shared segment with MIT-SHM GetImage and nothing done with it.
void BM_X11PixmapFetch(benchmark::State& state) {
    const std::optional<Capturing> capture = capturing(state);
    if (!capture) return;
    CaptureDesktop& d = desktop();
    xcb_connection_t* c = d.connection->xcb();
    const int w = capture->monitor.pixels.width, h = capture->monitor.pixels.height;
    const auto memory = X11SharedMemory::attach(c, std::size_t(w) * std::size_t(h) * 4);
    if (!memory) {
        state.SkipWithError("no shared memory");
        return;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, d.connection->root(), std::uint16_t(w), std::uint16_t(h));
    for (auto _ : state) {
        XcbPtr<xcb_shm_get_image_reply_t> reply(
            xcb_shm_get_image_reply(c,
                                    xcb_shm_get_image(c, pixmap, 0, 0, std::uint16_t(w), std::uint16_t(h),
                                                      ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, memory->segment(), 0),
                                    nullptr));
        if (!reply) state.SkipWithError("no image");
        benchmark::DoNotOptimize(memory->bytes()[w * 4]);
    }
    xcb_free_pixmap(c, pixmap);
    memory->detach(c);
    xcb_flush(c);
}
BENCHMARK(BM_X11PixmapFetch)->Arg(1920)->Arg(2880)->Arg(3840)->Unit(benchmark::kMillisecond);

// A frame's bytes copied once, from one buffer to another.
void BM_FrameCopy(benchmark::State& state) {
    const std::size_t size = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4;
    std::vector<std::uint8_t> from(size, 1), to(size, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy)
    ->Args({1920, 1080})
    ->Args({2880, 1800})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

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
