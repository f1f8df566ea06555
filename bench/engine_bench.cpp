// The pointer tick of the edge engine and the display rescan, on a simulated desktop with
// three screens side by side.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_program.h"
#include "platform/imaging/image.h"
#include "platform/sim/sim_desktop.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"

namespace {

using platform::Point;
using platform::Rect;

struct ThreeScreens {
    ThreeScreens() {
        for (std::uint32_t id = 1; id <= 3; ++id) {
            platform::sim::ScreenSetup setup;
            setup.id = id;
            setup.frame = Rect{1000.0 * (id - 1), 0, 1000, 800};
            desktop.connectScreen(setup);
        }
        program = std::make_unique<vantorel::bench::BenchProgram>(desktop);
        manager = program->manager;
        manager->curDekstop = platform::Image::solid(4, 4, {1, 2, 3, 255});
        display = manager->displays[1];
        manager->curDisplay = display;
    }
    ~ThreeScreens() {
        display.reset();
        manager.reset();
        program.reset();
    }

    void tick(Point p) {
        display->mouseIn = true;
        display->updateOverscreen(p);
    }

    platform::sim::SimDesktop desktop;
    std::unique_ptr<vantorel::bench::BenchProgram> program;
    std::shared_ptr<vantorel::DisplaysManager> manager;
    std::shared_ptr<vantorel::Display> display;
};

// The pointer in the middle of the middle screen: no side in reach.
void BM_TickIdle(benchmark::State& state) {
    ThreeScreens s;
    for (auto _ : state) s.tick(Point{1500, 400});
    s.program->sim->loop().runUntilIdle();
}
BENCHMARK(BM_TickIdle);

// The pointer in the bottom zone, standing: a side is active, the free-edge search walks
// the three displays and the root view is asked to render.
void BM_TickNearSide(benchmark::State& state) {
    ThreeScreens s;
    for (auto _ : state) s.tick(Point{1500, 40});
    s.program->sim->loop().runUntilIdle();
}
BENCHMARK(BM_TickNearSide);

// A push held at the bottom edge once the strip is fully out (the amount no longer
// changes, so no camera move is queued).
void BM_TickPushHeld(benchmark::State& state) {
    ThreeScreens s;
    s.display->side = 2;
    s.display->sideToClose = 2;
    s.display->aboveBy = 1;
    s.display->aboveByPixels = 300;
    s.display->windowHidden = false;
    for (auto _ : state) s.tick(Point{1500, 0});
    s.program->sim->loop().runUntilIdle();
}
BENCHMARK(BM_TickPushHeld);

// A rescan that finds the same three screens.
void BM_RescanUnchanged(benchmark::State& state) {
    ThreeScreens s;
    for (auto _ : state) s.manager->initCurrentDisplays();
}
BENCHMARK(BM_RescanUnchanged);

}  // namespace
