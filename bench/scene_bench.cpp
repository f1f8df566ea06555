// One rendered overlay frame at 2880 x 1800 pixels (a 1440 x 900-point screen at scale 2),
// with the program's own scene: the preview's screen plane showing a captured frame of the
// simulated screen, the blurred built-in desktop picture behind it, and the strip the
// program builds from a window model of that many applications.
//
// BM_OverlayFrame/<case> draws every frame whole (the renderer is told to forget the last
// one), the cost of a frame after the scene changed everywhere:
//   rest      the camera at rest: the screen plane covers the view
//   slid300   the camera slid 300 points past the left edge, no strip
//   strip4+3  slid, a strip of 4 snapshot cards and 3 icon cards with their labels
//   strip8    slid, a strip of 8 snapshot cards
// BM_OverlayFrameHeld/<case> is the frame while the strip is held: a new captured frame
// arrives, everything else stays, and only what changed is drawn again.
// BM_OverlayFrameGlow/strip8 is the frame while one card's glow changes under the pointer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_program.h"
#include "platform/imaging/crop.h"
#include "platform/imaging/image_file.h"
#include "platform/imaging/lanczos_scale.h"
#include "platform/imaging/png_codec.h"
#include "platform/scenegraph/renderer.h"
#include "platform/scenegraph/scene_renderer.h"
#include "platform/screencapture/surface.h"
#include "src/config/general_funcs.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/scene/app_node.h"
#include "src/scene/capture_preview.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"

namespace {

using platform::Rect;

struct Overlay {
    Overlay(int snapshotApps, int iconApps, bool slid) {
        platform::sim::ScreenSetup setup;
        setup.id = 1;
        setup.frame = Rect{0, 0, 1440, 900};
        desktop.connectScreen(setup);
        for (int i = 0; i < snapshotApps + iconApps; ++i) {
            const std::int32_t pid = 501 + i;
            desktop.launchApp(
                platform::sim::AppSetup{pid, "App " + std::to_string(i), std::nullopt,
                                        platform::sim::Rgb{std::uint8_t(40 + 20 * i), 90, 200}});
            platform::sim::WindowSetup w;
            w.id = std::uint32_t(100 + i);
            w.pid = pid;
            w.bounds = Rect{60.0 + 40 * i, 60.0 + 30 * i, 700, 460};
            w.title = "Window " + std::to_string(i);
            desktop.openWindow(w);
        }
        program = std::make_unique<vantorel::bench::BenchProgram>(desktop);
        manager = program->manager;
        display = manager->displays[0];
        preview = program->store->screenRecorder->capturePreview();
        manager->capturePreview = preview;
        preview.updateDisplay(display);
        program->sim->loop().runUntilIdle();

        // The screen as captured, and the built-in picture blurred as the program blurs it.
        screen = desktop.composeScreen(1);
        other = desktop.composeScreen(1, {501});
        preview.contentLayer()->contents = std::make_shared<platform::Surface>(screen);
        manager->curDekstop = vantorel::GeneralFuncs::GaussianBlur(
            platform::readImage(std::string(VANTOREL_SOURCE_DIR) + "/resources/wallpaper.jpeg"), 20);
        display->updateSceneBackground();

        for (int i = 0; i < snapshotApps + iconApps; ++i) {
            const std::int32_t pid = 501 + i;
            auto app = vantorel::Display::AppWindows::make(desktop.app(pid), display);
            app->title = "App " + std::to_string(i);
            app->avgTime = 100 - i;
            if (i < snapshotApps) {
                auto win = vantorel::Display::AppWindows::Window::make(app, 100 + i, std::nullopt);
                win->winTitle = "Window " + std::to_string(i);
                const Rect r{120.0 + 80 * i, 120.0 + 60 * i, 1400, 920};
                win->lastRect = Rect{0, 0, 700, 460};
                win->widthHeightRatio = 700.0 / 460;
                win->avgPixel = platform::Color{0.5, 0.6, 0.7, 1};
                win->lastPreview = platform::lanczosScale(platform::crop(screen, r), 0.5);
                app->windows[100 + i] = win;
            }
            display->apps[pid] = app;
        }
        display->side = 0;
        // The user's limit of snapshot cards, raised to the case's (it is 4 by default).
        vantorel::Static::MaxApps = std::max<std::int64_t>(vantorel::Static::MaxApps, snapshotApps);
        if (snapshotApps + iconApps > 0) preview.captureView->loadApps(display);
        if (slid) preview.moveCamera(0, vantorel::Static::OverscreenSize);
        desktop.placePointer({150, 450});
        preview.captureView->update(desktop.pointerLocation());
    }
    ~Overlay() {
        display.reset();
        manager.reset();
        program.reset();
    }

    platform::ImageRef render() { return platform::renderSceneView(*preview.captureView, 2); }

    // The next captured frame: the screen with one window less, then back.
    void nextCapture() {
        flip = !flip;
        preview.contentLayer()->contents = std::make_shared<platform::Surface>(flip ? other : screen);
    }

    platform::sim::SimDesktop desktop;
    std::unique_ptr<vantorel::bench::BenchProgram> program;
    std::shared_ptr<vantorel::DisplaysManager> manager;
    std::shared_ptr<vantorel::Display> display;
    vantorel::CapturePreview preview;
    platform::ImageRef screen, other;
    bool flip = false;
};

struct Case {
    const char* name;
    int snapshots, icons;
    bool slid;
};
constexpr Case kCases[] = {
    {"rest", 0, 0, false}, {"slid300", 0, 0, true}, {"strip4+3", 4, 3, true}, {"strip8", 8, 0, true}};

void overlayFrame(benchmark::State& state, Case c) {
    Overlay overlay(c.snapshots, c.icons, c.slid);
    // VANTOREL_BENCH_PNG_DIR=DIR writes the measured frame of each case there, to look at.
    if (const char* dir = std::getenv("VANTOREL_BENCH_PNG_DIR"))
        platform::writePng(*overlay.render(), std::string(dir) + "/overlay-" + c.name + ".png");
    benchmark::DoNotOptimize(overlay.render());
    for (auto _ : state) {
        overlay.preview.captureView->renderer().invalidate();
        benchmark::DoNotOptimize(overlay.render());
    }
}

void overlayFrameHeld(benchmark::State& state, Case c) {
    Overlay overlay(c.snapshots, c.icons, c.slid);
    benchmark::DoNotOptimize(overlay.render());
    std::int64_t drawn = 0;
    for (auto _ : state) {
        overlay.nextCapture();
        benchmark::DoNotOptimize(overlay.render());
        drawn += overlay.preview.captureView->renderer().pixelsDrawn();
    }
    state.counters["px/frame"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}

// The strip held with the pointer over a card: the card's glow changes every frame, so its
// sprite is made again and only its pixels are drawn.
void overlayFrameGlow(benchmark::State& state, Case c) {
    Overlay overlay(c.snapshots, c.icons, c.slid);
    benchmark::DoNotOptimize(overlay.render());
    const auto& groups = *overlay.preview.captureView->listApp;
    const auto material = groups.front().second->windows.front()->geometry->firstMaterial();
    std::int64_t drawn = 0;
    double glow = 0;
    for (auto _ : state) {
        glow = glow > 0.1 ? 0 : glow + 0.01;
        material->emission.intensity = glow;
        material->transparency = 1 - glow;
        benchmark::DoNotOptimize(overlay.render());
        drawn += overlay.preview.captureView->renderer().pixelsDrawn();
    }
    state.counters["px/frame"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("BM_OverlayFrame/") + c.name).c_str(), overlayFrame, c)
            ->Unit(benchmark::kMillisecond);
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("BM_OverlayFrameHeld/") + c.name).c_str(), overlayFrameHeld,
                                     c)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OverlayFrameGlow/strip8", overlayFrameGlow, kCases[3])
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
