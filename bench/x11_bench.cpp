// The X11 backend's hot paths on a real X server (Xvfb with Openbox): one pointer poll, the
// round trip the program makes 45 times a second, and one read of the window list with 50
// client windows, as the window check makes it up to ten times a second; the screen-lock
// check made before each show, and the raise check of the overlay under 50 client windows
// (the worst case: each of them lies above it), made when another window maps or moves.
// The window surface's put of a picture's changed boxes into a 1920 x 1080 window, until the
// server has them, beside a memcpy of the same boxes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/desktop/x11_desktop_services.h"
#include "platform/x11/desktop/x11_screen_lock.h"
#include "platform/x11/windows/x11_raise_policy.h"
#include "platform/x11/windows/x11_window_surface.h"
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

// The changed boxes of an overlay's frame: the whole of it, or the captured screen's part
// that changed, a live card and its label.
const std::vector<platform::PixelBox>& changedBoxes(int which) {
    static const std::vector<platform::PixelBox> kWhole{{0, 0, 1920, 1080}};
    static const std::vector<platform::PixelBox> kParts{
        {300, 200, 1300, 800}, {1500, 300, 1800, 500}, {1550, 520, 1750, 570}};
    return which == 0 ? kWhole : kParts;
}

void BM_X11WindowSurfacePut(benchmark::State& state) {
    Desktop d(0);
    if (!d.session) {
        state.SkipWithError("Xvfb or Openbox is not installed");
        return;
    }
    const xcb_window_t window =
        TestWindow{.x = 0, .y = 0, .width = 1920, .height = 1080, .overrideRedirect = true}.make(
            *d.connection);
    xcb_connection_t* c = d.connection->xcb();
    const auto roundTrip = [&] {
        platform::x11::XcbPtr<xcb_get_input_focus_reply_t> r(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    roundTrip();
    platform::x11::X11WindowSurface surface(*d.connection, window);
    bool fresh = false;
    platform::BitmapContext* canvas = surface.canvas(1920, 1080, fresh);
    if (!canvas) {
        state.SkipWithError("no canvas");
        return;
    }
    canvas->setFillColor(0.2, 0.5, 0.8, 1);
    canvas->fillRect(platform::Rect{0, 0, 1920, 1080});
    surface.present(*canvas, {});
    roundTrip();
    const auto& boxes = changedBoxes(int(state.range(0)));
    std::size_t bytes = 0;
    for (const auto& b : boxes) bytes += std::size_t(b.x1 - b.x0) * std::size_t(b.y1 - b.y0) * 4;
    // Each put waits, as the program's draws do, until the server has read the one before (the
    // canvas waits for the last put from it), so the server's copying is counted too.
    for (auto _ : state) {
        canvas = surface.canvas(1920, 1080, fresh);
        surface.present(*canvas, boxes);
    }
    roundTrip();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.SetLabel(surface.canvasIsShared() ? "canvas in the segment" : "through bands");
}
BENCHMARK(BM_X11WindowSurfacePut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same boxes copied once from one frame-sized buffer into another.
void BM_BoxesCopy(benchmark::State& state) {
    const std::size_t stride = 1920 * 4;
    std::vector<std::uint8_t> from(stride * 1080, 1), to(stride * 1080, 2);
    const auto& boxes = changedBoxes(int(state.range(0)));
    for (auto _ : state) {
        for (const auto& b : boxes)
            for (int y = b.y0; y < b.y1; ++y)
                std::memcpy(to.data() + std::size_t(y) * stride + std::size_t(b.x0) * 4,
                            from.data() + std::size_t(y) * stride + std::size_t(b.x0) * 4,
                            std::size_t(b.x1 - b.x0) * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoxesCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
