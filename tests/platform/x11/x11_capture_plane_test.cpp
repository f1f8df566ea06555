#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/status_bar.h"
#include "platform/x11/capture/x11_root_picture.h"
#include "platform/x11/connection/x11_reply.h"
#include "platform/x11/tray/x11_status_bar.h"
#include "platform/x11/tray/x11_tray_icon.h"
#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_test_window.h"

// A frame is the screen as the user sees it: panels (dock windows, also one that holds
// an icon of the program's), windows with an alpha channel and the desktop background
// show in it as on the screen; only the program's own windows are left out.

namespace {

using platform::ImageRef;
using platform::PixelBox;
using platform::SerialQueue;
using platform::StatusItem;
using platform::x11::X11Connection;
using platform::x11::XcbPtr;
using vantorel::testing::CaptureProgram;
using vantorel::testing::Desktop;
using vantorel::testing::SampleRecorder;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// A red client's window that the others stand partly over.
constexpr PixelBox kRed{100, 100, 400, 300};

int area(const PixelBox& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }

// Runs the program until the stream's last frame shows `box` as the screen does; the pixels
// of it that differ in the last frame (all of them without a frame). Each frame is compared
// once: a comparison that ran on every turn of the loop would keep its timers due and its
// events waiting.
int differencesOnceAFrameMatches(CaptureProgram& program, X11Connection& probe,
                                 const SampleRecorder& recorder, const PixelBox& box) {
    int differences = area(box);
    std::size_t compared = 0;
    program.runUntil([&] {
        const std::size_t complete = recorder.completeCount();
        if (complete == compared) return false;
        const ImageRef frame = recorder.lastFrame();
        const auto screen = vantorel::testing::screenPixels(probe, kWidth, kHeight);
        if (!frame || screen.empty()) return false;
        compared = complete;
        differences = vantorel::testing::differingPixels(*frame, screen, kWidth, box);
        return differences == 0;
    });
    return differences;
}

// A stream of the whole screen at its size, started.
struct Capturing {
    explicit Capturing(CaptureProgram& program) {
        stream = program.start(program.content().displays.at(0), kWidth, kHeight, 60, recorder, queue);
    }
    std::shared_ptr<SampleRecorder> recorder = std::make_shared<SampleRecorder>(1);
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("capture");
    platform::StreamRef stream;
};

// A window of `connection` as a tray icon is made: unmapped, at the root, with
// _XEMBED_INFO; a tray host (`probe`) reparents and maps it once it sees the window there,
// since the two connections' requests reach the server in no given order.
xcb_window_t trayIconWindow(X11Connection& connection, X11Connection& probe, std::uint32_t pixel) {
    xcb_connection_t* c = connection.xcb();
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, connection.root(), 0, 0, 24, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &pixel);
    const std::uint32_t info[] = {0, 1};
    const xcb_atom_t xembedInfo = probe.atom("_XEMBED_INFO");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, xembedInfo, xembedInfo, 32, 2, info);
    connection.flush();
    EXPECT_TRUE(X11Session::waitFor([&] {
        XcbPtr<xcb_get_property_reply_t> p(xcb_get_property_reply(
            probe.xcb(), xcb_get_property(probe.xcb(), 0, w, xembedInfo, xembedInfo, 0, 2), nullptr));
        return p && p->type == xembedInfo;
    }));
    return w;
}

// What a tray host does with an icon: takes it into one of its windows and shows it.
void embed(X11Connection& host, xcb_window_t icon, xcb_window_t into) {
    xcb_reparent_window(host.xcb(), icon, into, 4, 3);
    xcb_map_window(host.xcb(), icon);
    vantorel::testing::sync(host);
}

// A desktop tool's picture: a pixmap of one colour that the root shows and _XROOTPMAP_ID
// names, as hsetroot and feh set it; it goes with the connection that made it.
void setDesktopPicture(X11Connection& c, std::uint32_t pixel) {
    xcb_connection_t* x = c.xcb();
    const xcb_pixmap_t pixmap = xcb_generate_id(x);
    xcb_create_pixmap(x, c.screen().root_depth, pixmap, c.root(), kWidth, kHeight);
    const xcb_gcontext_t gc = xcb_generate_id(x);
    xcb_create_gc(x, gc, pixmap, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t all{0, 0, kWidth, kHeight};
    xcb_poly_fill_rectangle(x, pixmap, gc, 1, &all);
    xcb_free_gc(x, gc);
    xcb_change_window_attributes(x, c.root(), XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(x, 0, c.root(), 0, 0, 0, 0);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, c.root(), c.atom(platform::x11::kRootPixmapProperty),
                        XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    vantorel::testing::sync(c);
}

// A bare server with a red client's window, that the others stand partly over, and the
// program capturing it.
struct Bench {
    Bench()
        : session(X11Session::Options{.width = kWidth, .height = kHeight, .windowManager = false}),
          probe(session.probe()) {
        TestWindow red;
        red.x = kRed.x0;
        red.y = kRed.y0;
        red.width = kRed.x1 - kRed.x0;
        red.height = kRed.y1 - kRed.y0;
        red.overrideRedirect = true;
        red.background = 0xff0000;
        red.make(probe);
        program = std::make_unique<CaptureProgram>(session.display());
    }
    // A panel along the bottom of the screen, as a panel program makes it.
    xcb_window_t panel(bool overrideRedirect) {
        TestWindow w;
        w.x = 0;
        w.y = kHeight - 40;
        w.width = kWidth;
        w.height = 40;
        w.types = {"DOCK"};
        w.states = {"STICKY", "SKIP_TASKBAR", "SKIP_PAGER"};
        w.desktop = 0xFFFFFFFF;
        w.overrideRedirect = overrideRedirect;
        w.background = 0xd08020;
        return w.make(probe);
    }

    // A window of depth 32 with an alpha channel in one translucent colour (premultiplied
    // 0xAARRGGBB), partly over the red window; none without such a visual.
    xcb_window_t translucent(std::uint32_t argb) {
        xcb_connection_t* c = probe.xcb();
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(&probe.screen()); d.rem > 0 && visual == 0;
             xcb_depth_next(&d))
            if (d.data->depth == 32 && xcb_depth_visuals_length(d.data) > 0)
                visual = xcb_depth_visuals(d.data)[0].visual_id;
        if (visual == 0) return XCB_WINDOW_NONE;
        const xcb_colormap_t colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, probe.root(), visual);
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {argb, 0, 1, colormap};
        xcb_create_window(
            c, 32, w, probe.root(), 300, 200, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        xcb_map_window(c, w);
        vantorel::testing::sync(probe);
        return w;
    }

    X11Session session;
    X11Connection& probe;
    std::unique_ptr<CaptureProgram> program;
};

// Each case's windows show in the frame, pixel for pixel, as the screen shows them: made
// before the capture starts, as a panel and the program's tray icon are, or while it runs.
TEST(X11CapturePlaneTest, PanelsAndTranslucentWindowsShowAsOnTheScreen) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    struct Case {
        const char* what;
        bool whileCapturing;
        // Makes the case's windows; the part of the screen they show in.
        std::function<PixelBox(Bench&)> make;
    };
    const PixelBox bottom{0, kHeight - 40, kWidth, kHeight};
    const Case cases[] = {
        {"a dock, override-redirect", false,
         [&](Bench& b) {
             b.panel(true);
             return bottom;
         }},
        {"a dock that a window manager would manage", false,
         [&](Bench& b) {
             b.panel(false);
             return bottom;
         }},
        {"a panel whose tray holds the program's icon", false,
         [&](Bench& b) {
             const xcb_window_t panel = b.panel(false);
             xcb_connection_t* c = b.probe.xcb();
             const xcb_window_t tray = xcb_generate_id(c);
             const std::uint32_t grey = 0x606060;
             xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, panel, 500, 4, 120, 32, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &grey);
             xcb_map_window(c, tray);
             embed(b.probe, trayIconWindow(b.program->connection(), b.probe, 0x2060ff), tray);
             return bottom;
         }},
        {"a tray host's window that takes the program's icon while capturing", true,
         [&](Bench& b) {
             embed(b.probe, trayIconWindow(b.program->connection(), b.probe, 0x2060ff), b.panel(false));
             return bottom;
         }},
        {"a translucent window of depth 32", false,
         [&](Bench& b) {
             EXPECT_NE(b.translucent(0x80008000), XCB_WINDOW_NONE) << "no visual of depth 32";
             return PixelBox{kRed.x0, kRed.y0, 500, 350};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        PixelBox box;
        if (!c.whileCapturing) box = c.make(bench);
        Capturing capturing(*bench.program);
        ASSERT_NE(capturing.stream, nullptr);
        ASSERT_TRUE(bench.program->runUntil([&] { return capturing.recorder->completeCount() > 0; }));
        if (c.whileCapturing) box = c.make(bench);
        EXPECT_EQ(differencesOnceAFrameMatches(*bench.program, bench.probe, *capturing.recorder, box), 0);
    }
}

// The root's own colour, as xsetroot -solid sets it.
void setRootColour(X11Connection& c, std::uint32_t pixel) {
    xcb_change_window_attributes(c.xcb(), c.root(), XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c.xcb(), 0, c.root(), 0, 0, 0, 0);
    vantorel::testing::sync(c);
}

// The desktop shows in the frame as on the screen, whichever way it was set: a picture that
// a tool names, or only the root's own colour.
TEST(X11CapturePlaneTest, TheDesktopShowsAsOnTheScreen) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    struct Case {
        const char* what;
        std::function<void(X11Connection&)> set;
    };
    const Case cases[] = {
        {"a picture named by _XROOTPMAP_ID", [](X11Connection& c) { setDesktopPicture(c, 0x008080); }},
        {"the root's own colour, no picture named", [](X11Connection& c) { setRootColour(c, 0x4060a0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        c.set(bench.probe);
        Capturing capturing(*bench.program);
        ASSERT_NE(capturing.stream, nullptr);
        EXPECT_EQ(differencesOnceAFrameMatches(*bench.program, bench.probe, *capturing.recorder,
                                               PixelBox{0, 0, kWidth, kHeight}),
                  0);
    }
}

// Under a compositing manager (picom, started here) the screen is what it paints: its own
// fill where no picture is named, a named picture, a translucent window blended with what
// lies below. The frame shows the same.
TEST(X11CapturePlaneUnderACompositorTest, TheFrameShowsWhatTheCompositorPaints) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    if (!X11Session::installed("picom")) GTEST_SKIP() << "not installed: picom";
    struct Case {
        const char* what;
        std::function<void(X11Connection&)> set;
    };
    const Case cases[] = {
        {"no picture named", [](X11Connection&) {}},
        {"a picture named by _XROOTPMAP_ID", [](X11Connection& c) { setDesktopPicture(c, 0x008080); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        c.set(bench.probe);
        ASSERT_NE(bench.translucent(0x80008000), XCB_WINDOW_NONE) << "no visual of depth 32";
        bench.session.spawn({"picom", "--backend", "xrender", "--config", "/dev/null"});
        xcb_connection_t* x = bench.probe.xcb();
        const xcb_atom_t selection = bench.probe.atom("_NET_WM_CM_S0");
        ASSERT_TRUE(X11Session::waitFor([&] {
            XcbPtr<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr));
            return owner && owner->owner != XCB_WINDOW_NONE;
        })) << "picom did not start";
        Capturing capturing(*bench.program);
        ASSERT_NE(capturing.stream, nullptr);
        EXPECT_EQ(differencesOnceAFrameMatches(*bench.program, bench.probe, *capturing.recorder,
                                               PixelBox{0, 0, kWidth, kHeight}),
                  0);
    }
}

// Openbox with tint2 along the left edge over a desktop picture that it shows through, and
// the program's status item docked in its tray: the panel, with the icon in it, shows in the
// frame as on the screen.
TEST(X11CapturePlaneOnADesktopTest, ThePanelHoldingTheProgramsTrayIconShows) {
    if (const auto missing = X11Session::missingProgram(Desktop::OpenboxTint2))
        GTEST_SKIP() << "not installed: " << *missing;
    X11Session session(
        X11Session::Options{.width = kWidth, .height = kHeight, .desktop = Desktop::OpenboxTint2});
    const xcb_window_t panel = session.waitForWindowOfClass("Tint2");
    ASSERT_NE(panel, XCB_WINDOW_NONE);
    setDesktopPicture(session.probe(), 0x008080);
    CaptureProgram program(session.display());
    platform::x11::X11StatusBar bar(program.connection());
    const auto item = bar.statusItem(StatusItem::kSquareLength);
    // An orange picture, which neither the panel nor the desktop picture show.
    std::vector<std::uint8_t> orange(24 * 24 * 4);
    for (std::size_t i = 0; i < orange.size(); i += 4)
        platform::storePixel(&orange[i], platform::Rgba8{0xff, 0x80, 0x00, 0xff});
    item->button()->image = platform::Image::fromPixels(24, 24, 24 * 4, std::move(orange));
    ASSERT_TRUE(program.runUntil([&] {
        const auto* icon = bar.iconOf(*item);
        return icon != nullptr && icon->docked();
    })) << "the item did not dock in tint2's tray";
    const vantorel::testing::RootRect r = vantorel::testing::rootRect(session.probe(), panel);
    ASSERT_GT(r.width, 0);
    const PixelBox box = PixelBox{r.x, r.y, r.x + r.width, r.y + r.height}.intersect({0, 0, kWidth, kHeight});
    Capturing capturing(program);
    ASSERT_NE(capturing.stream, nullptr);
    EXPECT_EQ(differencesOnceAFrameMatches(program, session.probe(), *capturing.recorder, box), 0);
}

}  // namespace
