// The window model's hot paths: one window-list pass over many entries, and one window
// preview (crop, Lanczos scale, average colour) from a full frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_program.h"
#include "platform/base/value.h"
#include "platform/imaging/image.h"
#include "platform/screencapture/surface.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "src/windowmodel/window_entry.h"

namespace {

using platform::Dictionary;
using platform::Rect;
using platform::Value;

// One 1440 x 900 screen at scale 2 with the program's manager on it and applications
// 501..520 running.
struct OneScreen {
    // The screen is connected before the program is built, because the program's manager is read
    // for displays[0] right after; the twenty applications are launched first as well.
    OneScreen() {
        platform::sim::ScreenSetup setup;
        setup.id = 1;
        setup.frame = Rect{0, 0, 1440, 900};
        desktop.connectScreen(setup);
        for (std::int32_t pid = 501; pid <= 520; ++pid)
            desktop.launchApp(
                platform::sim::AppSetup{pid, "App " + std::to_string(pid), std::nullopt, std::nullopt});
        program = std::make_unique<vantorel::bench::BenchProgram>(desktop);
        manager = program->manager;
        store = program->store;
        display = manager->displays[0];
        display->stopWindowCheck();
    }
    // Drops the shared handles to the program's manager, store and display before the program
    // itself, so the program is the last of them to go; keep this order when adding members.
    ~OneScreen() {
        display.reset();
        manager.reset();
        store.reset();
        program.reset();
    }

    // Looks up the display's record for pid and, only when the slot is empty, makes one and stores
    // it there, so repeated calls for the same pid return the same record. operator[] inserts the
    // empty slot before the check.
    std::shared_ptr<vantorel::Display::AppWindows> record(std::int32_t pid) {
        auto& slot = display->apps[pid];
        if (!slot) slot = vantorel::Display::AppWindows::make(desktop.app(pid), display);
        return slot;
    }

    platform::sim::SimDesktop desktop;
    std::unique_ptr<vantorel::bench::BenchProgram> program;
    std::shared_ptr<vantorel::DisplaysManager> manager;
    std::shared_ptr<vantorel::StoreView> store;
    std::shared_ptr<vantorel::Display> display;
};

// Builds one window-list entry: on screen, layer 0, with bounds taken from b's minimum corner and
// size. For example, entry(100, 501, Rect{0, 0, 200, 160}) gives owner "App 501", window number
// 100 and a 200 x 160 box at the origin.
Value entry(std::int64_t number, std::int32_t pid, Rect b, const char* name = "Doc") {
    using namespace vantorel::window_keys;
    return Value(Dictionary{{kOwnerPID, Value(pid)},
                            {kOwnerName, Value("App " + std::to_string(pid))},
                            {kIsOnscreen, Value(1)},
                            {kLayer, Value(0)},
                            {kName, Value(name)},
                            {kNumber, Value(number)},
                            {kBounds, Value(Dictionary{{kX, Value(b.minX())},
                                                       {kY, Value(b.minY())},
                                                       {kWidth, Value(b.width())},
                                                       {kHeight, Value(b.height())}})}});
}

// A pass over N windows of 20 applications spread over the screen; the front application
// owns every tenth of them, each of the others remembers two windows, and the program's
// placeholder is listed last.
void BM_WindowListPass(benchmark::State& state) {
    OneScreen s;
    const auto n = state.range(0);
    platform::List list;
    // pid cycles through 501..520 with i, and the box is spread by the moduli. For i = 21 this
    // gives pid 502, x = 777, y = 413, width 200 and height 210.
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t pid = 501 + static_cast<std::int32_t>(i % 20);
        list.push_back(entry(100 + i, pid,
                             Rect(double(i * 37 % 1200), double(i * 53 % 700), 200 + double(i % 7) * 60,
                                  160 + double(i % 5) * 50)));
    }
    // A zero-width, 28-high entry owned by the program, numbered 9000.
    list.push_back(entry(9000, platform::sim::SimDesktop::kProgramPid, Rect{700, 400, 0, 28}, "vantorel"));
    // Index (pid - 501) + 20k is an entry of that same pid whenever it is below n. With n = 50 and
    // pid 502, that is entries 1 and 21, so each record gets two of its own windows.
    for (std::int32_t pid = 502; pid <= 520; ++pid) {
        auto app = s.record(pid);
        for (std::int64_t k = 0; k < 2; ++k)
            app->getWindow(*list[static_cast<std::size_t>((pid - 501) + 20 * k) % list.size()].dictionary(),
                           true);
    }
    const auto front = s.record(501);
    const std::optional<std::string> name = std::string("App 501");
    // A fresh pass object on each iteration keeps results from one pass out of the next.
    for (auto _ : state) {
        vantorel::Display::WindowListPass pass;
        s.display->scanWindowList(list, name, 501, *front, pass);
        benchmark::DoNotOptimize(pass.winner);
    }
}
// The lists hold 51 and 501 entries, counting the program's entry.
BENCHMARK(BM_WindowListPass)->Arg(50)->Arg(500);

// One preview of a 1600 x 1000-pixel window out of a 2880 x 1800 frame: crop, scale to
// about 739 x 290, render and average.
void BM_WindowPreview(benchmark::State& state) {
    OneScreen s;
    // The frame is stored as the recorder's last frame for display 1, the one screen's id, so the
    // preview is cut from it.
    vantorel::CapturedFrame frame;
    frame.surface =
        std::make_shared<platform::Surface>(platform::Image::solid(2880, 1800, {200, 40, 30, 255}));
    frame.pixelBuffer = std::make_shared<platform::PixelBuffer>(frame.surface);
    frame.displayID = 1;
    s.store->screenRecorder->lastFrame = frame;
    const auto win = vantorel::Display::AppWindows::Window::make(s.record(501), 11, std::nullopt);
    // 800 x 500 points at scale 2 is the 1600 x 1000-pixel window.
    const Dictionary bounds{
        {"X", Value(100)}, {"Y", Value(100)}, {"Width", Value(800)}, {"Height", Value(500)}};
    for (auto _ : state) {
        vantorel::Display::updateWindowPreview(s.display, bounds, win);
        benchmark::DoNotOptimize(win->lastPreview);
    }
    // A run that stored no preview is reported as an error rather than as a timing.
    if (!win->lastPreview) state.SkipWithError("no preview was stored");
}
BENCHMARK(BM_WindowPreview)->Unit(benchmark::kMillisecond);

}  // namespace
