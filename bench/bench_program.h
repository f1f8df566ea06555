#pragma once

#include <memory>

#include "platform/base/output.h"
#include "platform/runloop/run_loop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/displays_manager.h"

namespace vantorel::bench {

// The program's display manager on a simulated desktop that a benchmark has set up, with
// the root-view copy, the status-bar controller and the recorder attached as the root view
// attaches them. The pointer poll is stopped: the benchmark drives what it measures.
struct BenchProgram {
    explicit BenchProgram(platform::sim::SimDesktop& desktop) {
        platform::setEchoToStdout(false);
        sim = std::make_unique<platform::sim::SimPlatform>(desktop, "");
        Static::resetForNewProcess();
        manager = DisplaysManager::make();
        manager->timerMouse->invalidate();
        ContentView view;
        store = std::make_shared<StoreView>();
        store->screenRecorder = std::make_shared<ScreenRecorder>();
        view.setStore(store);
        manager->contentView = view;
        sim->loop().runUntilIdle();
    }
    ~BenchProgram() {
        Static::resetForNewProcess();
        if (manager && manager->contentView) manager->contentView->dismantle();
        manager.reset();
        sim.reset();
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    std::unique_ptr<platform::sim::SimPlatform> sim;
    std::shared_ptr<DisplaysManager> manager;
    std::shared_ptr<StoreView> store;
};

}  // namespace vantorel::bench
