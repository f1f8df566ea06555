#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/value.h"
#include "platform/sim/sim_desktop.h"
#include "src/engine/display.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"
#include "src/windowmodel/window_entry.h"
#include "tests/engine/engine_fixture.h"

namespace vantorel::testing_windowmodel {

using Window = Display::AppWindows::Window;

// One window-list entry as the window server gives it.
struct EntrySetup {
    std::int64_t number = 1;
    std::optional<std::int64_t> pid = 501;
    std::optional<std::string> owner = std::string("Finder");
    platform::Rect bounds{100, 100, 800, 500};
    std::optional<std::string> name{};
    std::int64_t layer = 0;
    std::int64_t onscreen = 1;
};

inline platform::Value boundsValue(const platform::Rect& b) {
    return platform::Value(platform::Dictionary{{window_keys::kX, platform::Value(b.minX())},
                                                {window_keys::kY, platform::Value(b.minY())},
                                                {window_keys::kWidth, platform::Value(b.width())},
                                                {window_keys::kHeight, platform::Value(b.height())}});
}

inline platform::Dictionary entryDictionary(const EntrySetup& s) {
    using namespace window_keys;
    platform::Dictionary d;
    if (s.pid) d[kOwnerPID] = platform::Value(*s.pid);
    if (s.owner) d[kOwnerName] = platform::Value(*s.owner);
    if (s.name) d[kName] = platform::Value(*s.name);
    d[kIsOnscreen] = platform::Value(s.onscreen);
    d[kLayer] = platform::Value(s.layer);
    d[kNumber] = platform::Value(s.number);
    d[kBounds] = boundsValue(s.bounds);
    return d;
}

inline platform::Value entry(const EntrySetup& s) { return platform::Value(entryDictionary(s)); }

// The engine's simulated desktop with one 1440 x 900 screen at scale 2 and the window model's
// records at hand. Applications 501 "Finder" and 502 "Safari" run.
class WindowModelFixture : public testing_engine::EngineFixture {
protected:
    void startOneScreen(bool attach = true) {
        screen(1, platform::Rect{0, 0, 1440, 900});
        launch(501, "Finder");
        launch(502, "Safari");
        start(attach);
        d = display(1);
        ASSERT_TRUE(d);
    }

    platform::sim::SimRunningApplicationRef launch(std::int32_t pid, const std::string& name) {
        return desktop.launchApp(platform::sim::AppSetup{pid, name, std::nullopt, std::nullopt});
    }

    // The record of application `pid` on `display`, made and stored when it has none.
    std::shared_ptr<Display::AppWindows> record(Display& display, std::int32_t pid) {
        auto& slot = display.apps[pid];
        if (!slot) slot = Display::AppWindows::make(desktop.app(pid), display.shared_from_this());
        return slot;
    }

    // A window of `app` with that number, stored in its windows map.
    std::shared_ptr<Window> windowOf(const std::shared_ptr<Display::AppWindows>& app, std::int64_t number) {
        return app->getWindow(entryDictionary(EntrySetup{.number = number, .pid = app->id}), true);
    }

    std::shared_ptr<Display> d;
};

}  // namespace vantorel::testing_windowmodel
