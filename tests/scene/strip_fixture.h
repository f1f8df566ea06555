#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/imaging/image.h"
#include "src/scene/app_node.h"
#include "src/scene/capture_preview.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_scene {

using AppNode = CapturePreview::CaptureView::AppNode;
using WindowPlane = CapturePreview::CaptureView::WindowPlane;
using Window = Display::AppWindows::Window;

// The preview's scene view on one 1600 x 1000-point screen at scale 2 (one scene unit is
// 1000 points), with application records made by hand.
class StripFixture : public testing_engine::EngineFixture {
protected:
    void SetUp() override {
        screen(1, platform::Rect{0, 0, 1600, 1000}, 2);
        start();
        manager->timerMouse->invalidate();
        runIdle();
        preview = recorder->capturePreview();
        d = display(1);
        preview.updateDisplay(d);
        runIdle();
        view = preview.captureView;
    }

    // A running application with an icon and its record on the display, credited at `time`.
    std::shared_ptr<Display::AppWindows> app(std::int32_t pid, const std::string& title, double time) {
        if (!desktop.app(pid))
            desktop.launchApp(
                platform::sim::AppSetup{pid, title, std::nullopt, platform::sim::Rgb{50, 100, 150}});
        auto record = Display::AppWindows::make(desktop.app(pid), d);
        record->title = title;
        record->avgTime = time;
        d->apps[pid] = record;
        return record;
    }

    // A window of `record` with a snapshot (unless `withPreview` is false) of that size.
    std::shared_ptr<Window> window(const std::shared_ptr<Display::AppWindows>& record, std::int64_t number,
                                   double width, double height, bool withPreview = true, double time = 1) {
        auto w = Window::make(record, number, std::nullopt);
        w->winTitle = "Window " + std::to_string(number);
        w->avgTime = time;
        w->lastRect = platform::Rect{0, 0, width, height};
        w->widthHeightRatio = width / height;
        if (withPreview) w->lastPreview = platform::Image::solid(16, 10, {200, 200, 200, 255});
        record->windows[number] = w;
        return w;
    }

    // An application "TITLE" with one 1440 x 900 window that has a snapshot.
    std::shared_ptr<Display::AppWindows> appWithCard(std::int32_t pid, const std::string& title,
                                                     double time) {
        auto record = app(pid, title, time);
        window(record, pid * 10, 1440, 900);
        return record;
    }

    std::shared_ptr<AppNode> group(const std::string& key) const {
        if (!view->listApp) return nullptr;
        for (const auto& [k, g] : *view->listApp)
            if (k == key) return g;
        return nullptr;
    }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        if (view->listApp)
            for (const auto& [k, g] : *view->listApp) out.push_back(k);
        return out;
    }

    // Builds the strip with the display pushed past `side`, the camera slid out fully.
    void build(int side) {
        d->side = side;
        view->loadApps(d);
        preview.moveCamera(side, Static::OverscreenSize);
    }

    // The pointer at a point of the screen (global points).
    void pointAt(platform::Point p) { desktop.placePointer(p); }
    // One tick's scene update, with the location the tick read where the pointer is.
    void tick() { view->update(desktop.pointerLocation()); }

    // The global point that the scene view shows at a card's centre.
    platform::Point screenPointOf(const WindowPlane& card) const {
        const auto r = card.worldRect();
        const auto p = view->projectPoint({r.midX(), r.midY(), 0});
        return {p.x + d->frame.minX(), p.y + d->frame.minY()};
    }

    CapturePreview preview;
    std::shared_ptr<Display> d;
    std::shared_ptr<CapturePreview::CaptureView> view;
};

}  // namespace vantorel::testing_scene
