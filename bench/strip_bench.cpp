// The strip of cards on a simulated 1440 x 900-point screen at scale 2: building it for four
// snapshot cards and three icon cards, one per-tick update with the pointer over a card, and
// one rendered overlay frame (2880 x 1800 pixels) with the strip slid fully out and nothing
// changed since the frame before (scene_bench measures frames drawn whole).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_program.h"
#include "platform/imaging/image.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/scene/capture_preview.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"

namespace {

using platform::Rect;

struct Strip {
    Strip() {
        platform::sim::ScreenSetup setup;
        setup.id = 1;
        setup.frame = Rect{0, 0, 1440, 900};
        desktop.connectScreen(setup);
        program = std::make_unique<vantorel::bench::BenchProgram>(desktop);
        manager = program->manager;
        store = program->store;
        display = manager->displays[0];
        preview = store->screenRecorder->capturePreview();
        preview.updateDisplay(display);
        program->sim->loop().runUntilIdle();
        for (int i = 0; i < 7; ++i) {
            const std::int32_t pid = 501 + i;
            desktop.launchApp(platform::sim::AppSetup{pid, "App " + std::to_string(i), std::nullopt,
                                                      platform::sim::Rgb{40, 90, 200}});
            auto app = vantorel::Display::AppWindows::make(desktop.app(pid), display);
            app->title = "App " + std::to_string(i);
            app->avgTime = 100 - i;
            if (i < 4) {
                auto win = vantorel::Display::AppWindows::Window::make(app, pid, std::nullopt);
                win->winTitle = "A window with a title";
                win->lastRect = Rect{0, 0, 1200, 800};
                win->widthHeightRatio = 1.5;
                win->avgPixel = platform::Color{0.5, 0.6, 0.7, 1};
                win->lastPreview = platform::Image::solid(600, 400, {90, 120, 200, 255});
                app->windows[pid] = win;
            }
            display->apps[pid] = app;
        }
        display->side = 0;
        preview.moveCamera(0, vantorel::Static::OverscreenSize);
        desktop.placePointer({150, 450});
    }
    ~Strip() {
        display.reset();
        manager.reset();
        store.reset();
        program.reset();
    }

    // Rebuilding drops the snapshots of the icon-card applications and forgets none of these.
    void build() { preview.captureView->loadApps(display); }

    platform::sim::SimDesktop desktop;
    std::unique_ptr<vantorel::bench::BenchProgram> program;
    std::shared_ptr<vantorel::DisplaysManager> manager;
    std::shared_ptr<vantorel::StoreView> store;
    std::shared_ptr<vantorel::Display> display;
    vantorel::CapturePreview preview;
};

void BM_StripBuild(benchmark::State& state) {
    Strip strip;
    for (auto _ : state) strip.build();
}
BENCHMARK(BM_StripBuild)->Unit(benchmark::kMicrosecond);

void BM_StripTick(benchmark::State& state) {
    Strip strip;
    strip.build();
    for (auto _ : state) strip.preview.captureView->update(strip.desktop.pointerLocation());
}
BENCHMARK(BM_StripTick)->Unit(benchmark::kMicrosecond);

void BM_StripFrame(benchmark::State& state) {
    Strip strip;
    strip.build();
    strip.preview.captureView->update(strip.desktop.pointerLocation());
    for (auto _ : state) benchmark::DoNotOptimize(strip.preview.renderSnapshot());
}
BENCHMARK(BM_StripFrame)->Unit(benchmark::kMillisecond);

}  // namespace
