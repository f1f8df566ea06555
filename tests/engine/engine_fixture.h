#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/output.h"
#include "platform/imaging/image.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_platform.h"
#include "src/app/content_view.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/static.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "tests/support/printed_lines.h"

namespace vantorel::testing_engine {

// A simulated desktop with the engine's manager on it. Screens are connected before
// start() makes the manager; the root view, the status-bar controller and the recorder
// are attached as the root view does it, unless a test leaves them out.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        static std::atomic<int> counter{0};
        resources = std::filesystem::temp_directory_path() /
                    ("vantorel-engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(resources);
        platform::setEchoToStdout(false);
        Static::resetForNewProcess();
    }

    ~EngineFixture() override {
        Static::resetForNewProcess();
        // The manager's copy of the root view refers back to the manager.
        if (manager && manager->contentView) manager->contentView->dismantle();
        manager.reset();
        sim.reset();
        platform::setEchoToStdout(true);
        std::error_code ec;
        std::filesystem::remove_all(resources, ec);
    }

    // Connects a screen; frame in global points.
    void screen(std::uint32_t id, platform::Rect frame, double scale = 2,
                std::optional<std::string> name = std::nullopt,
                std::optional<platform::Rect> visible = std::nullopt) {
        platform::sim::ScreenSetup setup;
        setup.id = id;
        setup.frame = frame;
        setup.scale = scale;
        setup.name = std::move(name);
        setup.visibleFrame = visible;
        ASSERT_TRUE(desktop.connectScreen(setup));
    }

    // Installs the simulated platform (without making the manager).
    void install() {
        if (!sim) sim = std::make_unique<platform::sim::SimPlatform>(desktop, resources.string());
    }

    // Makes the manager; with `attach`, hands it the root-view copy with a recorder.
    void start(bool attach = true) {
        install();
        manager = DisplaysManager::make();
        if (attach) attachRootView();
    }

    void attachRootView(bool withRecorder = true) {
        ContentView view;
        store = std::make_shared<StoreView>();
        if (withRecorder) {
            recorder = std::make_shared<ScreenRecorder>();
            store->screenRecorder = recorder;
        }
        view.setStore(store);
        view.Displays = manager;
        manager->contentView = view;
    }

    // The capture streams the program made on the simulated desktop, in order.
    const std::vector<std::shared_ptr<platform::sim::SimStreamRecord>>& captureStreams() const {
        return sim->capture().streams();
    }
    // Capture of the selected display at 25 frames per second, as a shown overlay asks for it.
    void captureAtHighRate() {
        platform::spawn(recorder->startRecording(false, std::nullopt));
        runIdle();
    }

    platform::RunLoop& loop() { return sim->loop(); }
    void runIdle() { loop().runUntilIdle(); }
    void runFor(double seconds) { loop().runFor(platform::fromSeconds(seconds)); }

    std::shared_ptr<Display> display(std::uint32_t id) const {
        for (const auto& d : manager->displays)
            if (displayID(*d->screen) == id) return d;
        return nullptr;
    }

    std::vector<std::string> lines() const { return desktop.lines(); }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        return testing_support::linesStartingWith(desktop, prefix);
    }

    // Where the preview's camera stands; absent without the preview or its camera.
    std::optional<platform::Vector3> camera() const {
        return manager->capturePreview ? manager->capturePreview->cameraPosition() : std::nullopt;
    }
    // Puts the camera somewhere no move would take it, to see whether a move comes.
    void displaceCamera() { manager->capturePreview->captureView->pointOfView->position = kDisplacedCamera; }
    static constexpr platform::Vector3 kDisplacedCamera{5, 5, 7.15};
    // The camera after a slide of `points` past the left side.
    double cameraXAfterLeftSlide(double points) const {
        return -points / manager->capturePreview->captureView->screenHeight();
    }

    // Whether a re-render of the root view was asked for since the last call; takes the
    // request back as the view on screen would.
    bool renderRequested() {
        if (!manager->contentView || !manager->contentView->refresh()) return false;
        manager->contentView->setRefresh(false);
        return true;
    }

    // A desktop picture for the manager, so that ticks pass the picture guard.
    void giveDesktopPicture() { manager->curDekstop = platform::Image::solid(4, 4, {10, 20, 30, 255}); }

    platform::sim::SimDesktop desktop;
    std::filesystem::path resources;
    std::unique_ptr<platform::sim::SimPlatform> sim;
    std::shared_ptr<DisplaysManager> manager;
    std::shared_ptr<StoreView> store;
    std::shared_ptr<ScreenRecorder> recorder;
};

}  // namespace vantorel::testing_engine
