// The X11 backend's hot paths on a real X server (Xvfb with Openbox): one pointer poll, the
// round trip the program makes 45 times a second, and one read of the window list with 50
// client windows, as the window check makes it up to ten times a second; the screen-lock
// check made before each show, and the raise check of the overlay under 50 client windows
// (the worst case: each of them lies above it), made when another window maps or moves.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/x11/desktop/x11_desktop_services.h"
#include "platform/x11/desktop/x11_screen_lock.h"
#include "platform/x11/windows/x11_raise_policy.h"
#include "tests/platform/x11/x11_session.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::x11::X11Connection;
using platform::x11::X11DesktopServices;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

struct Desktop {
    std::unique_ptr<X11Session> session;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11DesktopServices> services;

    explicit Desktop(int clients) {
        if (X11Session::missingProgram()) return;
        session = std::make_unique<X11Session>(X11Session::Options{.width = 1920, .height = 1080});
        for (int i = 0; i < clients; ++i) {
            const xcb_window_t w = TestWindow{.x = 20 * i,
                                              .y = 10 * i,
                                              .width = 600,
                                              .height = 400,
                                              .pid = static_cast<std::uint32_t>(500000 + i % 10),
                                              .wmClass = std::string("app\0App", 7) + std::to_string(i % 10) +
                                                         std::string(1, '\0'),
                                              .netName = "Window " + std::to_string(i)}
                                       .make(session->probe());
            session->waitForListed(w);
        }
        connection = std::make_unique<X11Connection>(session->display().c_str());
        services = std::make_unique<X11DesktopServices>(*connection);
    }
};

void BM_PointerPoll(benchmark::State& state) {
    Desktop d(0);
    if (!d.session) {
        state.SkipWithError("Xvfb or Openbox is not installed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(d.services->pointer().location());
}
BENCHMARK(BM_PointerPoll)->Unit(benchmark::kMicrosecond);

void BM_WindowListOf50Clients(benchmark::State& state) {
    Desktop d(50);
    if (!d.session) {
        state.SkipWithError("Xvfb or Openbox is not installed");
        return;
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto list = d.services->windowServer().onScreenWindowList();
        entries = list ? list->size() : 0;
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_WindowListOf50Clients)->Unit(benchmark::kMicrosecond);

void BM_ScreenLockCheck(benchmark::State& state) {
    Desktop d(0);
    if (!d.session) {
        state.SkipWithError("Xvfb or Openbox is not installed");
        return;
    }
    platform::x11::X11ScreenLock lock(*d.connection);
    for (auto _ : state) benchmark::DoNotOptimize(lock.isLocked());
}
BENCHMARK(BM_ScreenLockCheck)->Unit(benchmark::kMicrosecond);

void BM_OverlayRaiseCheckUnder50Clients(benchmark::State& state) {
    Desktop d(50);
    if (!d.session) {
        state.SkipWithError("Xvfb or Openbox is not installed");
        return;
    }
    const xcb_window_t overlay =
        TestWindow{.x = 0, .y = 0, .width = 1920, .height = 1080, .overrideRedirect = true}.make(
            *d.connection);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(d.connection->xcb(), overlay, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    const auto ours = [&](xcb_window_t w) { return w == overlay; };
    std::size_t read = 0;
    for (auto _ : state) {
        const auto stacking = platform::x11::readStackingFrom(*d.connection, overlay);
        read = stacking.size();
        benchmark::DoNotOptimize(platform::x11::overlayNeedsRaise(stacking, overlay, ours));
    }
    state.counters["windows"] = static_cast<double>(read);
}
BENCHMARK(BM_OverlayRaiseCheckUnder50Clients)->Unit(benchmark::kMicrosecond);

}  // namespace
