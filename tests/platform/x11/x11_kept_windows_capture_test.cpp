#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Rgba8;
using vantorel::testing::CaptureProgram;
using vantorel::testing::SampleRecorder;
using vantorel::testing::setProperty;
using vantorel::testing::sync;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// One client of the desktop the test keeps as a compositing window manager does: every
// client stays mapped whatever its desktop, and the manager only stops drawing those of
// the other desktops (KWin on X11 keeps them so, stacked below the others).
struct Client {
    const char* what;
    std::optional<std::uint32_t> desktop;
    bool hidden;  // _NET_WM_STATE_HIDDEN
    bool framed;  // inside a frame window of the manager's, as managed clients are
    Rgba8 colour;
};

bool shownOn(const Client& client, std::uint32_t desktop) {
    if (client.hidden) return false;
    return !client.desktop || *client.desktop == kAllDesktops || *client.desktop == desktop;
}

std::uint32_t pixelOf(Rgba8 c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

// A frame shows what the window manager shows: a client of another desktop, or a hidden
// one, is left out though its window is viewable; once the manager switches desktops the
// frame shows the clients of the new one and leaves out those of the old.
// Disabled: today's capture composes every viewable top-level, so the clients that KWin
// keeps mapped on the other desktops show in the screen plane; enable it with the capture
// that leaves out the top-levels of clients for which ClientInfo::shownOnDesktop is false.
TEST(X11KeptWindowsCaptureTest, DISABLED_ClientsTheWindowManagerKeepsMappedButDoesNotShowAreLeftOut) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    X11Session session(X11Session::Options{.width = kWidth, .height = kHeight, .windowManager = false});
    auto& probe = session.probe();
    const xcb_window_t root = probe.root();
    const std::uint32_t desktops = 2, first = 0;
    setProperty(probe, root, "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL, 32, &desktops, 1);
    setProperty(probe, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 32, &first, 1);

    const std::vector<Client> clients = {
        {"on the first desktop", 0u, false, true, {255, 0, 0, 255}},
        {"on the second desktop", 1u, false, true, {0, 0, 255, 255}},
        {"on the second desktop, unframed", 1u, false, false, {0, 255, 255, 255}},
        {"on every desktop", kAllDesktops, false, true, {255, 255, 0, 255}},
        {"hidden, on the first desktop", 0u, true, true, {255, 0, 255, 255}},
        {"on no desktop (an unmanaged window)", std::nullopt, false, false, {0, 255, 0, 255}},
    };
    constexpr int kSide = 150;
    std::vector<xcb_window_t> listed;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const Client& c = clients[i];
        TestWindow w;
        w.x = 40 + int(i) * 200;
        w.y = 100;
        w.width = w.height = kSide;
        w.desktop = c.desktop;
        if (c.hidden) w.states = {"HIDDEN"};
        w.background = pixelOf(c.colour);
        const xcb_window_t client = w.make(probe);
        if (c.framed) {
            const xcb_window_t frame = xcb_generate_id(probe.xcb());
            const std::uint32_t grey = 0x808080;
            xcb_create_window(probe.xcb(), XCB_COPY_FROM_PARENT, frame, root, std::int16_t(w.x),
                              std::int16_t(w.y), kSide, kSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &grey);
            xcb_reparent_window(probe.xcb(), client, frame, 0, 0);
            xcb_map_window(probe.xcb(), client);
            xcb_map_window(probe.xcb(), frame);
            sync(probe);
        }
        if (c.desktop) listed.push_back(client);
    }
    setProperty(probe, root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, listed.data(),
                std::uint32_t(listed.size()));
    setProperty(probe, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, listed.data(),
                std::uint32_t(listed.size()));

    CaptureProgram program(session.display());
    const auto content = program.content();
    ASSERT_FALSE(content.displays.empty());
    auto queue = std::make_shared<platform::SerialQueue>("capture");
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program.start(content.displays.front(), kWidth, kHeight, 25, recorder, queue);
    ASSERT_NE(stream, nullptr);

    // What the last frame shows where each client stands, against what the manager shows.
    const auto mismatches = [&](std::uint32_t desktop) {
        std::string out;
        const platform::ImageRef frame = recorder->lastFrame();
        if (!frame) return std::string("no frame");
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const Rgba8 seen = frame->pixel(40 + int(i) * 200 + kSide / 2, 100 + kSide / 2);
            const bool shown = seen == clients[i].colour;
            if (shown != shownOn(clients[i], desktop))
                out += std::string(clients[i].what) + (shown ? ": drawn; " : ": left out; ");
        }
        return out;
    };
    for (const std::uint32_t desktop : {0u, 1u}) {
        SCOPED_TRACE("desktop " + std::to_string(desktop + 1));
        setProperty(probe, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 32, &desktop, 1);
        program.runUntil([&] { return mismatches(desktop).empty(); });
        EXPECT_EQ(mismatches(desktop), "");
    }
    EXPECT_TRUE(recorder->errors().empty());
}

}  // namespace
