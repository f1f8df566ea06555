/*
 * Checks that capture follows the server's monitors and screens. The first test splits one wide
 * screen into two xrandr monitors and streams the right one at full and half size. It then removes
 * that monitor and checks that both streams end with an error and that the left one can still be
 * captured under its old ID. The second test runs a server with two screens, connects the program
 * to screen 1 and checks that the listed display and the frame's pixels belong to that screen. It
 * does this once for each of two server argument lists. Both tests skip when a needed program is
 * missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/runloop/task.h"
#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using vantorel::testing::CaptureProgram;
using vantorel::testing::SampleRecorder;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

// Two monitors; the one being captured is unplugged: its stream ends with an error, the
// shareable content lists the other one, and a stream of it delivers frames.
TEST(X11CaptureMonitorsTest, AMonitorUnpluggedEndsItsStreamAndTheOtherOneIsCapturedNext) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    // 3360 is the two monitors side by side: 1440 for the left plus 1920 for the right.
    X11Session session(X11Session::Options{.width = 3360, .height = 1080});
    ASSERT_TRUE(session.run({"xrandr", "--setmonitor", "left", "1440/380x900/240+0+0", "screen"}));
    // The right monitor starts at root x 1440, so the terminal placed at x 1600 stands 160 pixels
    // into it.
    ASSERT_TRUE(session.run({"xrandr", "--setmonitor", "right", "1920/510x1080/290+1440+0", "none"}));
    const pid_t red = vantorel::testing::solidXterm(session, "RedTerm", "red", "40x12+1600+100");
    ASSERT_NE(session.waitForWindow(red), XCB_WINDOW_NONE);

    CaptureProgram program(session.display());
    auto content = program.content();
    ASSERT_EQ(content.displays.size(), 2u);
    const auto right = std::find_if(content.displays.begin(), content.displays.end(),
                                    [](const auto& d) { return d.width == 1920; });
    ASSERT_NE(right, content.displays.end());
    EXPECT_NE(right->displayID, 1u);
    // The expected y of -180 equals the left monitor's 900 rows less the right one's 1080.
    EXPECT_EQ(right->frame, (platform::Rect{1440, -180, 1920, 1080}));
    const auto left = std::find_if(content.displays.begin(), content.displays.end(),
                                   [](const auto& d) { return d.width == 1440; });
    ASSERT_NE(left, content.displays.end());
    // Kept so the later listing can show that the remaining monitor keeps its ID after the other
    // is removed.
    const std::uint32_t leftID = left->displayID;

    auto queue = std::make_shared<platform::SerialQueue>("capture");
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program.start(*right, 1920, 1080, 25, recorder, queue);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(program.runUntil([&] { return recorder->completeCount() > 0; }));
    // The red client stands at 160 on the right monitor; at half the size, at 80.
    EXPECT_EQ(recorder->lastFrame()->pixel(260, 150), (platform::Rgba8{255, 0, 0, 255}));
    // x 100 lies left of the terminal's edge at 160, where nothing covers the root.
    EXPECT_EQ(recorder->lastFrame()->pixel(100, 150), (platform::Rgba8{0, 0, 0, 255}));
    auto half = std::make_shared<SampleRecorder>();
    // A second stream of the same monitor at half size, so the removal below must end both
    // streams.
    const auto small = program.start(*right, 960, 540, 25, half, queue);
    ASSERT_TRUE(program.runUntil([&] { return half->completeCount() > 0; }));
    EXPECT_EQ(half->lastFrame()->pixel(130, 75), (platform::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(half->lastFrame()->pixel(50, 75), (platform::Rgba8{0, 0, 0, 255}));

    ASSERT_TRUE(session.run({"xrandr", "--delmonitor", "right"}));
    // Both recorders must report an error, so each stream of the removed monitor is ended, not
    // only the first.
    ASSERT_TRUE(program.runUntil([&] { return !recorder->errors().empty() && !half->errors().empty(); }));
    // The full-size stream reports exactly one error, the display-gone message.
    EXPECT_EQ(recorder->errors(), std::vector<std::string>{platform::x11::X11Capture::kDisplayGone});

    content = program.content();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0].displayID, leftID);
    EXPECT_EQ(content.displays[0].width, 1440);
    auto next = std::make_shared<SampleRecorder>();
    // A new stream of the remaining monitor at its own size must deliver frames with no error.
    const auto again = program.start(content.displays[0], 1440, 900, 25, next, queue);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(program.runUntil([&] { return next->completeCount() > 0; }));
    EXPECT_EQ(next->lastFrame()->width(), 1440);
    EXPECT_TRUE(next->errors().empty());
}

// A server with two X screens, the program on the second (":N.1"), larger than the first:
// its frames show the second screen's windows over the whole of it, with Composite (the
// windows as layers) and without (the screen as it shows).
TEST(X11CaptureMonitorsTest, TheSecondScreenOfTheServerIsCapturedWhole) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    // The second screen is 1024x768, larger than the 800x600 first screen; the longer list also
    // passes the Composite extension argument.
    const std::vector<std::vector<std::string>> servers{
        {"-screen", "1", "1024x768x24"},
        {"-screen", "1", "1024x768x24", "-extension", "Composite"},
    };
    for (const auto& arguments : servers) {
        // The list longer than three arguments is the one labelled "without Composite".
        SCOPED_TRACE(arguments.size() > 3 ? "without Composite" : "with Composite");
        X11Session session(X11Session::Options{
            .width = 800, .height = 600, .windowManager = false, .serverArguments = arguments});
        // A separate connection to screen 1 of the same server, used to place windows on the
        // second screen.
        platform::x11::X11Connection second((session.display() + ".1").c_str());
        ASSERT_EQ(second.screenNumber(), 1);
        // Green on the first screen where the second has blue; red beyond the first one's size.
        TestWindow{
            .x = 100, .y = 100, .width = 100, .height = 100, .overrideRedirect = true, .background = 0x00ff00}
            .make(session.probe());
        TestWindow{
            .x = 100, .y = 100, .width = 100, .height = 100, .overrideRedirect = true, .background = 0x0000ff}
            .make(second);
        // At x 900 and y 650 this window lies wholly beyond the first screen's 800x600, so only a
        // frame covering all of screen 1 can show it.
        TestWindow{
            .x = 900, .y = 650, .width = 100, .height = 100, .overrideRedirect = true, .background = 0xff0000}
            .make(second);

        CaptureProgram program(session.display() + ".1");
        const auto content = program.content();
        // A single display of 1024x768 shows the listing comes from screen 1 and not from screen
        // 0.
        ASSERT_EQ(content.displays.size(), 1u);
        EXPECT_EQ(content.displays[0].width, 1024);
        EXPECT_EQ(content.displays[0].height, 768);
        auto queue = std::make_shared<platform::SerialQueue>("capture");
        auto recorder = std::make_shared<SampleRecorder>();
        const auto stream = program.start(content.displays[0], 1024, 768, 25, recorder, queue);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(program.runUntil([&] { return recorder->completeCount() > 0; }));
        const auto frame = recorder->lastFrame();
        // Blue and not green, so the frame shows the second screen's window, not the first
        // screen's window at the same coordinates.
        EXPECT_EQ(frame->pixel(150, 150), (platform::Rgba8{0, 0, 255, 255}));
        // (950, 700) falls inside the red window, at 900 to 1000 by 650 to 750, past the first
        // screen's bounds.
        EXPECT_EQ(frame->pixel(950, 700), (platform::Rgba8{255, 0, 0, 255}));
    }
}

}  // namespace
