// One capture frame of a 2880 x 1800 screen on the simulated desktop: the screen composed
// (desktop picture and windows), the sample made and delivered on the sample queue, the
// frame built and passed into the frame stream, and taken out again.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/base/output.h"
#include "platform/screencapture/content_filter.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "src/capture/capture_engine.h"

namespace {

struct CaptureBench {
    platform::sim::SimDesktop desktop;
    std::unique_ptr<platform::sim::SimPlatform> sim;
    std::shared_ptr<vantorel::CaptureEngine> engine;
    std::shared_ptr<vantorel::FrameStream> frames;

    CaptureBench() {
        platform::setEchoToStdout(false);
        desktop.connectScreen({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
        desktop.setDesktopPicture(1, {platform::sim::DesktopPicture::Kind::Solid, ""});
        desktop.launchApp({.pid = 501, .name = "Editor"});
        for (std::uint32_t id = 1; id <= 12; ++id)
            desktop.openWindow({.id = id, .pid = 501, .bounds = {40.0 * id, 30.0 * id, 700, 500}});
        sim = std::make_unique<platform::sim::SimPlatform>(desktop, VANTOREL_SOURCE_DIR "/resources");
        engine = vantorel::CaptureEngine::make();
        platform::StreamConfiguration c;
        c.width = 2880;
        c.height = 1800;
        c.minimumFrameInterval = {1, 25};
        c.queueDepth = 4;
        c.showsCursor = false;
        frames =
            engine->makeFrameStream(c, platform::ContentFilter{{1, 1440, 900, {0, 0, 1440, 900}}, {}, {}});
    }
    ~CaptureBench() {
        frames.reset();
        engine.reset();
        sim.reset();
        platform::setEchoToStdout(true);
    }
    // One sample interval of virtual time; true when a frame came out.
    bool step() {
        sim->loop().runFor(platform::fromSeconds(0.04));
        return frames->tryNext().has_value();
    }
};

// The screen changed since the last sample: compose, sample, frame.
void BM_CaptureFrameChangedScreen(benchmark::State& state) {
    CaptureBench b;
    b.step();
    std::uint32_t raised = 1;
    std::int64_t made = 0;
    for (auto _ : state) {
        b.desktop.raiseWindow(raised);
        raised = raised % 12 + 1;
        made += b.step() ? 1 : 0;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(made));
}
BENCHMARK(BM_CaptureFrameChangedScreen)->Unit(benchmark::kMillisecond);

// Nothing changed: an idle sample, no composition, no frame.
void BM_CaptureIdleSample(benchmark::State& state) {
    CaptureBench b;
    b.step();
    for (auto _ : state) benchmark::DoNotOptimize(b.step());
}
BENCHMARK(BM_CaptureIdleSample)->Unit(benchmark::kMicrosecond);

}  // namespace
