/*
 * Drives the simulated screen capture on a two-screen desktop: start builds a filter for display 1
 * and a 2880 x 1800 stream with a minimum frame interval of one fifth of a second, and a Collector
 * on a serial queue records the status of each sample handed to it. Time moves only through
 * runFor, so runFor(0.61) yields three samples and runFor(0.4) two; a sample is complete when the
 * pixels changed since the one before and idle otherwise. Tests open windows, stop, release and
 * restart streams, and leave the program's application out, then compare the collected statuses.
 * The last test reads shareable content from a coroutine and runs the loop until idle for its
 * result.
 */
#include "platform/sim/sim_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/runloop/serial_queue.h"
#include "platform/runloop/task.h"
#include "platform/screencapture/screen_capture.h"
#include "tests/support/two_screen_desktop.h"

namespace vantorel::testing {
namespace {

using platform::FrameStatus;
using platform::sim::SimDesktop;
namespace info = platform::frame_info;

// Keeps the status of every sample and the image of the complete ones; with `takesIdle`
// false it asks for no idle samples.
class Collector final : public platform::StreamOutput {
public:
    // The stream reads takesIdle through takesIdleSamples; with false it hands this output no idle
    // samples, as the second test checks.
    explicit Collector(bool takesIdle = true) : takesIdle(takesIdle) {}
    bool takesIdleSamples() const override { return takesIdle; }
    void didOutputSampleBuffer(platform::Stream&, const platform::SampleBufferRef& sample,
                               platform::StreamOutputType) override {
        // The status is read from the first attachment's dictionary under kStatus; only samples
        // carrying an image buffer replace last, so last holds the latest such image.
        const auto& d = *sample->attachments->front().dictionary();
        statuses.push_back(static_cast<FrameStatus>(*d.at(info::kStatus).toInteger()));
        if (sample->imageBuffer) last = sample->imageBuffer->image();
    }
    // Returns what was gathered and leaves the list empty, so each check sees only the samples
    // since the previous take.
    std::vector<FrameStatus> take() { return std::exchange(statuses, {}); }

    const bool takesIdle;
    std::vector<FrameStatus> statuses;
    platform::ImageRef last;
};

class SimCaptureTest : public TwoScreenDesktop {
protected:
    // Windows opened with pid 501 belong to this launched application.
    SimCaptureTest() { desktop.launchApp({.pid = 501, .name = "Editor"}); }

    // A started stream of display 1 at 5 samples a second, optionally without this program.
    void start(bool excludeProgram) {
        // Display 1 is 1440 x 900; asking for 2880 x 1800 is twice that each way, which is why the
        // first test expects an image 2880 wide.
        platform::ContentFilter filter{{1, 1440, 900}, {}, {}};
        if (excludeProgram)
            filter.excludedApplications.push_back({SimDesktop::kProgramBundleId, "Vantorel", 1000});
        platform::StreamConfiguration c;
        c.width = 2880;
        c.height = 1800;
        c.minimumFrameInterval = {1, 5};
        stream = sim.capture().makeStream(filter, c, nullptr);
        stream->addStreamOutput(collector, platform::StreamOutputType::Screen, queue);
        (void)stream->startCapture();
    }
    void open(std::uint32_t id, std::int32_t pid) {
        ASSERT_TRUE(desktop.openWindow({.id = id, .pid = pid, .bounds = {100, 100, 50, 50}}));
    }

    std::shared_ptr<platform::SerialQueue> queue = std::make_shared<platform::SerialQueue>("samples");
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    platform::StreamRef stream;
};

constexpr FrameStatus C = FrameStatus::Complete;
constexpr FrameStatus I = FrameStatus::Idle;

TEST_F(SimCaptureTest, SamplesAreCompleteOnlyWhenTheScreenChanged) {
    start(false);
    // The first sample is complete and the two after it idle, since nothing on the screen moved.
    runFor(0.61);
    EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{C, I, I}));
    ASSERT_TRUE(collector->last);
    EXPECT_EQ(collector->last->width(), 2880);
    open(1, 501);
    runFor(0.4);
    EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{C, I}));
    // A change that leaves the pixels as they were (raising the only window) is no change.
    ASSERT_TRUE(desktop.raiseWindow(1));
    // Raising a window that is already the only one leaves every pixel as it was, so the sample is
    // idle.
    runFor(0.2);
    EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{I}));
}

// An output that takes no idle samples gets every complete one, and nothing at all runs on its
// queue while the screen stays as it is; another output beside it still gets the idle ones.
TEST_F(SimCaptureTest, AnOutputThatTakesNoIdleSamplesIsHandedOnlyTheCompleteOnes) {
    collector = std::make_shared<Collector>(false);
    start(false);
    auto other = std::make_shared<Collector>();
    stream->addStreamOutput(other, platform::StreamOutputType::Screen,
                            std::make_shared<platform::SerialQueue>("others"));
    runFor(0.61);
    EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{C}));
    open(1, 501);
    runFor(0.4);
    EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{C}));
    EXPECT_EQ(other->take(), (std::vector<FrameStatus>{C, I, I, C, I}));

    // Alone on a still screen: each sample is the timer's firing and nothing more.
    (void)stream->stopCapture();
    runFor(0.2);
    start(false);
    // The 0.21 seconds let the restarted stream's first, complete sample arrive so only idle ones
    // follow.
    runFor(0.21);
    collector->take();
    const std::uint64_t before = loop().itemsRun();
    runFor(1.0);
    // One second at 5 samples a second runs five loop items, one per timer firing, and the
    // collector receives none of them.
    EXPECT_EQ(loop().itemsRun() - before, 5u);
    EXPECT_TRUE(collector->take().empty());
}

TEST_F(SimCaptureTest, TheProgramsWindowsChangeNothingWhenItsApplicationIsLeftOut) {
    for (const bool excluded : {true, false}) {
        collector->statuses.clear();
        start(excluded);
        runFor(0.21);
        // The program opens window 10 when excluded and 11 when not, so each pass uses a fresh
        // window at 100, 100.
        open(excluded ? 10 : 11, SimDesktop::kProgramPid);
        runFor(0.2);
        // Pixel (250, 250) of the 2880-wide image is point (125, 125), inside the 50 x 50 window;
        // it stays the neutral grey only when the program is left out.
        const auto pixel = collector->last->pixel(250, 250);
        EXPECT_EQ(collector->take(), (std::vector<FrameStatus>{C, excluded ? I : C})) << excluded;
        EXPECT_EQ(pixel == SimDesktop::kNeutralGrey, excluded) << excluded;
        ASSERT_TRUE(desktop.closeWindow(excluded ? 10 : 11));
        (void)stream->stopCapture();
    }
}

TEST_F(SimCaptureTest, StoppedAndReleasedStreamsMakeNoMoreSamples) {
    start(false);
    runFor(0.21);
    (void)stream->stopCapture();
    runFor(1);
    // Only the sample taken before stopping arrives; the stopped stream makes no more in the
    // following second.
    EXPECT_EQ(collector->take().size(), 1u);
    EXPECT_FALSE(sim.capture().streams()[0]->running());
    start(false);
    // Dropping the only handle of a running stream leaves no stream running and no samples
    // delivered.
    stream.reset();
    runFor(1);
    EXPECT_TRUE(collector->take().empty());
    EXPECT_EQ(sim.capture().runningStreamCount(), 0u);
}

TEST_F(SimCaptureTest, ContentListsScreensAndApplicationsAndFailsWithoutPermission) {
    // The coroutine writes each display as id:widthxheight, then each application's pid, into a
    // shared string, or the exception's message on failure; runUntilIdle lets it finish before the
    // string is read.
    auto query = [this] {
        auto result = std::make_shared<std::string>();
        platform::spawn([](std::shared_ptr<std::string> out) -> platform::Task<> {
            try {
                const auto content =
                    co_await platform::current().screenCapture->shareableContent(false, true);
                for (const auto& d : content.displays)
                    *out += std::to_string(d.displayID) + ":" + std::to_string(d.width) + "x" +
                            std::to_string(d.height) + " ";
                for (const auto& a : content.applications) *out += std::to_string(a.processID) + " ";
            } catch (const std::exception& e) {
                *out = e.what();
            }
        }(result));
        loop().runUntilIdle();
        return *result;
    };
    // Both displays, then pids 1000 for the program and 501 for the launched application.
    EXPECT_EQ(query(), "1:1440x900 2:1920x1080 1000 501 ");
    desktop.setScreenRecordingPermitted(false);
    EXPECT_EQ(query(), platform::sim::SimCapture::kPermissionDenied);
}

}  // namespace
}  // namespace vantorel::testing
