#include "platform/x11/x11_capture_monitors.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/runloop/task.h"
#include "tests/platform/x11/x11_capture_fixture.h"

namespace {

using platform::x11::X11Monitor;
using platform::x11::X11MonitorIds;
using vantorel::testing::CaptureProgram;
using vantorel::testing::SampleRecorder;
using vantorel::testing::X11Session;

X11Monitor named(xcb_atom_t name, bool primary = false) { return X11Monitor{name, primary, 0, 0, 100, 100}; }

// The primary monitor is 1; the others keep their ids while they stay connected.
TEST(X11CaptureMonitorsTest, IdsFollowThePrimaryAndStayWhileConnected) {
    struct Step {
        std::vector<X11Monitor> monitors;
        std::vector<std::uint32_t> ids;
    };
    const std::vector<Step> steps = {
        {{named(10), named(11, true), named(12)}, {2, 1, 3}},
        {{named(11, true), named(12)}, {1, 3}},                // 10 unplugged: 12 keeps 3
        {{named(11, true), named(12), named(13)}, {1, 3, 4}},  // a new one gets the next number
        {{named(12), named(13)}, {1, 4}},                      // no primary: the first is 1
        {{named(12), named(13), named(11, true)}, {5, 4, 1}},  // the primary is 1 again
        {{}, {}},
        {{named(13)}, {1}},
    };
    X11MonitorIds ids;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(ids.assign(steps[i].monitors), steps[i].ids);
    }
}

TEST(X11CaptureMonitorsTest, GlobalFramesCountFromTheBottomLeftOfTheMainMonitor) {
    const X11Monitor main{1, true, 0, 0, 1440, 900};
    const X11Monitor right{2, false, 1440, 0, 1920, 1080};
    EXPECT_EQ(platform::x11::globalFrame(main, main), (platform::Rect{0, 0, 1440, 900}));
    EXPECT_EQ(platform::x11::globalFrame(right, main), (platform::Rect{1440, -180, 1920, 1080}));
}

// Two monitors; the one being captured is unplugged: its stream ends with an error, the
// shareable content lists the other one, and a stream of it delivers frames.
TEST(X11CaptureMonitorsTest, AMonitorUnpluggedEndsItsStreamAndTheOtherOneIsCapturedNext) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    X11Session session(X11Session::Options{.width = 3360, .height = 1080});
    ASSERT_TRUE(session.run({"xrandr", "--setmonitor", "left", "1440/380x900/240+0+0", "screen"}));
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
    EXPECT_EQ(right->frame, (platform::Rect{1440, -180, 1920, 1080}));
    const auto left = std::find_if(content.displays.begin(), content.displays.end(),
                                   [](const auto& d) { return d.width == 1440; });
    ASSERT_NE(left, content.displays.end());
    const std::uint32_t leftID = left->displayID;

    auto queue = std::make_shared<platform::SerialQueue>("capture");
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program.start(*right, 1920, 1080, 25, recorder, queue);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(program.runUntil([&] { return recorder->completeCount() > 0; }));
    // The red client stands at 160 on the right monitor.
    EXPECT_EQ(recorder->lastFrame()->pixel(260, 150), (platform::Rgba8{255, 0, 0, 255}));

    ASSERT_TRUE(session.run({"xrandr", "--delmonitor", "right"}));
    ASSERT_TRUE(program.runUntil([&] { return !recorder->errors().empty(); }));
    EXPECT_EQ(recorder->errors(), std::vector<std::string>{platform::x11::X11Capture::kDisplayGone});

    content = program.content();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0].displayID, leftID);
    EXPECT_EQ(content.displays[0].width, 1440);
    auto next = std::make_shared<SampleRecorder>();
    const auto again = program.start(content.displays[0], 1440, 900, 25, next, queue);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(program.runUntil([&] { return next->completeCount() > 0; }));
    EXPECT_EQ(next->lastFrame()->width(), 1440);
    EXPECT_TRUE(next->errors().empty());
}

}  // namespace
