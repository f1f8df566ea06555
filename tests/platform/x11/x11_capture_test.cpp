#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/imaging/image.h"
#include "platform/runloop/task.h"
#include "platform/runloop/threading_mode.h"
#include "platform/x11/capture/x11_stream.h"
#include "platform/x11/connection/x11_connection.h"
#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::Rgba8;
using platform::SerialQueue;
using platform::ShareableDisplay;
using vantorel::testing::CaptureProgram;
using vantorel::testing::isViewable;
using vantorel::testing::RootRect;
using vantorel::testing::rootRect;
using vantorel::testing::SampleRecorder;
using vantorel::testing::solidXterm;
using vantorel::testing::X11Session;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kGreen{0, 255, 0, 255};

// The pixels of a frame that are not opaque: the frame is the server's words as they are, so
// a byte the server left undefined would show here.
int translucentPixels(const platform::Image& frame) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) n += frame.pixel(x, y).a != 255;
    return n;
}

// One X server with Openbox and two one-colour terminals for the whole file: a red one
// at the top left, a blue one further right and lower, partly over nothing.
class X11CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (X11Session::missingProgram()) return;
        session_ = new X11Session(X11Session::Options{.width = kWidth, .height = kHeight});
        redPid_ = solidXterm(*session_, "RedTerm", "red", "40x12+60+50");
        bluePid_ = solidXterm(*session_, "BlueTerm", "blue", "40x12+700+400");
        red_ = session_->waitForWindow(redPid_);
        blue_ = session_->waitForWindow(bluePid_);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
        ASSERT_NE(red_, XCB_WINDOW_NONE);
        ASSERT_NE(blue_, XCB_WINDOW_NONE);
        program_ = std::make_unique<CaptureProgram>(session_->display());
        queue_ = std::make_shared<SerialQueue>("capture");
    }
    void TearDown() override {
        queue_.reset();
        program_.reset();
    }

    ShareableDisplay mainDisplay() {
        const auto content = program_->content();
        EXPECT_FALSE(content.displays.empty());
        return content.displays.empty() ? ShareableDisplay{} : content.displays.front();
    }

    // Stops the stream and runs the program until it has stopped.
    bool stop(platform::Stream& stream) {
        bool stopped = false;
        auto stopping = [&]() -> platform::Task<> {
            co_await stream.stopCapture();
            stopped = true;
        };
        platform::spawn(stopping());
        return program_->runUntil([&] { return stopped; });
    }

    // Waits for the stream's next complete frame after the `seen` ones.
    platform::ImageRef nextFrame(const SampleRecorder& recorder, std::size_t seen) {
        program_->runUntil([&] { return recorder.completeCount() > seen; });
        return recorder.completeCount() > seen ? recorder.lastFrame() : nullptr;
    }

    static X11Session* session_;
    static pid_t redPid_, bluePid_;
    static xcb_window_t red_, blue_;
    std::unique_ptr<CaptureProgram> program_;
    std::shared_ptr<SerialQueue> queue_;
};
X11Session* X11CaptureTest::session_ = nullptr;
pid_t X11CaptureTest::redPid_ = -1;
pid_t X11CaptureTest::bluePid_ = -1;
xcb_window_t X11CaptureTest::red_ = XCB_WINDOW_NONE;
xcb_window_t X11CaptureTest::blue_ = XCB_WINDOW_NONE;

TEST_F(X11CaptureTest, ShareableContentListsTheMonitorAndTheApplicationsWithTheProgramFirst) {
    const auto content = program_->content();
    ASSERT_EQ(content.displays.size(), 1u);
    const ShareableDisplay& d = content.displays[0];
    EXPECT_EQ(d.displayID, 1u);
    EXPECT_EQ(d.width, kWidth);
    EXPECT_EQ(d.height, kHeight);
    EXPECT_EQ(d.frame, (platform::Rect{0, 0, kWidth, kHeight}));

    ASSERT_FALSE(content.applications.empty());
    EXPECT_EQ(content.applications[0].bundleIdentifier, vantorel::testing::kOwnBundleIdentifier);
    EXPECT_EQ(content.applications[0].processID, static_cast<std::int32_t>(::getpid()));
    int terminals = 0;
    for (const auto& app : content.applications) {
        if (app.processID == redPid_) {
            EXPECT_EQ(app.applicationName, "RedTerm");
            ++terminals;
        }
        if (app.processID == bluePid_) {
            EXPECT_EQ(app.applicationName, "BlueTerm");
            ++terminals;
        }
    }
    EXPECT_EQ(terminals, 2);
}

// The frame shows each client's colour where it stands, opaque everywhere, at the monitor's
// size, scaled down to half of it and enlarged by half.
TEST_F(X11CaptureTest, FramesShowEachClientsColourWhereItStands) {
    const ShareableDisplay display = mainDisplay();
    const RootRect red = rootRect(session_->probe(), red_);
    const RootRect blue = rootRect(session_->probe(), blue_);
    ASSERT_GT(red.width, 0);
    ASSERT_GT(blue.width, 0);

    struct Case {
        int width, height;
    };
    for (const Case size :
         {Case{kWidth, kHeight}, Case{kWidth / 2, kHeight / 2}, Case{kWidth * 3 / 2, kHeight * 3 / 2}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto recorder = std::make_shared<SampleRecorder>();
        const auto stream = program_->start(display, size.width, size.height, 25, recorder, queue_);
        ASSERT_NE(stream, nullptr);
        const auto frame = nextFrame(*recorder, 0);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->width(), size.width);
        ASSERT_EQ(frame->height(), size.height);
        const double s = double(size.width) / kWidth;
        auto at = [&](int x, int y) { return frame->pixel(int(x * s), int(y * s)); };
        EXPECT_EQ(at(red.centreX(), red.centreY()), kRed);
        EXPECT_EQ(at(blue.centreX(), blue.centreY()), kBlue);
        // Beside the clients lies the desktop, which no tool painted here: black.
        EXPECT_EQ(at(kWidth - 5, 5), (Rgba8{0, 0, 0, 255}));
        EXPECT_EQ(translucentPixels(*frame), 0);
        EXPECT_TRUE(recorder->errors().empty());
    }
}

// Windows made on the capturing connection are the program's: a managed one (in a
// window manager's frame) and an override-redirect one over the red client never show;
// the red client does, where they stand.
TEST_F(X11CaptureTest, TheProgramsOwnWindowsNeverAppearInAFrame) {
    const RootRect red = rootRect(session_->probe(), red_);
    auto& connection = program_->connection();
    const xcb_window_t overlay = program_->programWindow(red.x, red.y, red.width, red.height, 0x00ff00, true);
    const xcb_window_t managed =
        program_->programWindow(red.x + 20, red.y + 20, red.width / 2, red.height / 2, 0x00ff00, false);
    ASSERT_TRUE(program_->runUntil(
        [&] { return isViewable(connection, overlay) && isViewable(connection, managed); }));
    const RootRect placed = rootRect(connection, managed);

    auto noGreen = [](const platform::Image& frame) {
        for (int y = 0; y < frame.height(); y += 7)
            for (int x = 0; x < frame.width(); x += 7)
                if (frame.pixel(x, y) == kGreen)
                    return ::testing::AssertionFailure() << "green at " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 25, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    const auto frame = nextFrame(*recorder, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixel(red.centreX(), red.centreY()), kRed);
    EXPECT_EQ(frame->pixel(placed.centreX(), placed.centreY()), kRed);
    EXPECT_TRUE(noGreen(*frame));

    // One more managed window while the capture runs: the window manager frames it after
    // the capture has its list; the next stream's frame leaves it out as well.
    const RootRect blue = rootRect(session_->probe(), blue_);
    const xcb_window_t later =
        program_->programWindow(blue.x + 10, blue.y + 10, blue.width / 2, blue.height / 2, 0x00ff00, false);
    ASSERT_TRUE(program_->runUntil([&] { return isViewable(connection, later); }));
    const RootRect laterPlaced = rootRect(connection, later);
    auto next = std::make_shared<SampleRecorder>();
    const auto again = program_->start(mainDisplay(), kWidth, kHeight, 25, next, queue_);
    const auto second = nextFrame(*next, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixel(laterPlaced.centreX(), laterPlaced.centreY()), kBlue);
    EXPECT_TRUE(noGreen(*second));

    for (const xcb_window_t w : {overlay, managed, later}) xcb_destroy_window(connection.xcb(), w);
    connection.flush();
}

// A static screen gives idle samples only; a client that moves makes the next sample
// complete; the program's own mapping and drawing never does.
TEST_F(X11CaptureTest, SamplesAreCompleteOnlyWhenSomethingButTheProgramChanged) {
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 60, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(nextFrame(*recorder, 0), nullptr);

    // Quiet (once the window manager is done): idle samples only.
    auto settle = [&] {
        std::size_t last = recorder->completeCount();
        int idleSince = recorder->idleCount();
        return program_->runUntil([&] {
            if (recorder->completeCount() != last) {
                last = recorder->completeCount();
                idleSince = recorder->idleCount();
            }
            return recorder->idleCount() - idleSince >= 10;
        });
    };

    // The program maps its own override-redirect window over the clients and draws into it.
    // The window manager may still redraw a frame late (a focus moved when the last test's
    // windows went), which is a complete sample of its own: a round with one is tried again,
    // while a program whose own drawing counts fails every round.
    auto& connection = program_->connection();
    const xcb_gcontext_t gc = xcb_generate_id(connection.xcb());
    const std::uint32_t foreground = 0xffff00;
    xcb_window_t own = XCB_WINDOW_NONE;
    bool quietRound = false;
    for (int round = 0; round < 3 && !quietRound; ++round) {
        ASSERT_TRUE(settle());
        const std::size_t quiet = recorder->completeCount();
        const int idleBefore = recorder->idleCount();
        if (own == XCB_WINDOW_NONE) {
            own = program_->programWindow(650, 380, 300, 200, 0x00ff00, true);
            ASSERT_TRUE(program_->runUntil([&] { return isViewable(connection, own); }));
            xcb_create_gc(connection.xcb(), gc, own, XCB_GC_FOREGROUND, &foreground);
        }
        for (int i = 0; i < 10; ++i) {
            const xcb_rectangle_t r{std::int16_t(i * 10), std::int16_t(round * 10), 10, 10};
            xcb_poly_fill_rectangle(connection.xcb(), own, gc, 1, &r);
            connection.flush();
            const int idle = recorder->idleCount();
            ASSERT_TRUE(program_->runUntil([&] { return recorder->idleCount() > idle; }));
        }
        ASSERT_TRUE(program_->runUntil([&] { return recorder->idleCount() >= idleBefore + 20; }));
        quietRound = recorder->completeCount() == quiet;
    }
    EXPECT_TRUE(quietRound) << "the program's own drawing made complete samples";

    // A client moves: a complete frame shows it where it went, and under the program's
    // window stands the blue client, not the program's green.
    const std::size_t beforeMove = recorder->completeCount();
    ASSERT_TRUE(session_->run({"xdotool", "windowmove", std::to_string(blue_), "720", "420"}));
    const RootRect blue = rootRect(session_->probe(), blue_);
    ASSERT_LT(blue.x + 20, 940);
    auto showsBlue = [&](const platform::ImageRef& frame) {
        return frame && frame->pixel(blue.x + blue.width - 3, blue.y + blue.height - 3) == kBlue &&
               frame->pixel(blue.x + 20, blue.y + 20) == kBlue;
    };
    EXPECT_TRUE(program_->runUntil(
        [&] { return recorder->completeCount() > beforeMove && showsBlue(recorder->lastFrame()); }));

    xcb_free_gc(connection.xcb(), gc);
    xcb_destroy_window(connection.xcb(), own);
    connection.flush();
}

// An output that asks for no idle samples is handed none while the screen stays still (the
// stream still makes its idle samples), and every complete one when a client moves.
TEST_F(X11CaptureTest, AnOutputThatTakesNoIdleSamplesIsHandedOnlyTheCompleteOnes) {
    auto recorder = std::make_shared<SampleRecorder>(SIZE_MAX, false);
    const auto stream = std::static_pointer_cast<platform::x11::X11Stream>(
        program_->start(mainDisplay(), kWidth, kHeight, 60, recorder, queue_));
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(nextFrame(*recorder, 0), nullptr);
    // Quiet: ten idle samples in a row.
    std::size_t seen = recorder->completeCount();
    int idleSince = stream->counts().idle;
    ASSERT_TRUE(program_->runUntil([&] {
        if (recorder->completeCount() != seen) {
            seen = recorder->completeCount();
            idleSince = stream->counts().idle;
        }
        return stream->counts().idle - idleSince >= 10;
    }));
    EXPECT_EQ(recorder->idleCount(), 0);

    const RootRect before = rootRect(session_->probe(), blue_);
    const std::string x = before.x < 500 ? "700" : "300";
    ASSERT_TRUE(session_->run({"xdotool", "windowmove", std::to_string(blue_), x, "400"}));
    ASSERT_TRUE(program_->runUntil([&] { return rootRect(session_->probe(), blue_).x != before.x; }));
    const auto moved = nextFrame(*recorder, seen);
    ASSERT_NE(moved, nullptr);
    const RootRect blue = rootRect(session_->probe(), blue_);
    ASSERT_TRUE(program_->runUntil([&] {
        const auto f = recorder->lastFrame();
        return f && f->pixel(blue.x + blue.width - 3, blue.y + blue.height - 3) == kBlue;
    }));
    // Every complete sample the stream made reaches the output, and no idle one.
    EXPECT_TRUE(program_->runUntil(
        [&] { return static_cast<int>(recorder->completeCount()) == stream->counts().complete; }));
    EXPECT_EQ(recorder->idleCount(), 0);
}

// A client that draws a small box: only that part of the frame is made again, the frame
// says which part and which frame the rest is from, the box's new pixels are in it and every
// other pixel is the frame before's. After boxes drawn one after the other (the frames'
// buffers reused in turn), the frame is the one a fresh stream captures whole.
TEST_F(X11CaptureTest, ADrawnBoxIsFetchedAloneAndItsNewPixelsReachTheFrame) {
    xcb_connection_t* c = session_->probe().xcb();
    const int wx = 350, wy = 250;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0xffffff, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, session_->probe().root(), wx, wy, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    session_->probe().flush();
    ASSERT_TRUE(program_->runUntil([&] { return isViewable(session_->probe(), window); }));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    struct Cleanup {
        xcb_connection_t* c;
        xcb_window_t window;
        xcb_gcontext_t gc;
        ~Cleanup() {
            xcb_free_gc(c, gc);
            xcb_destroy_window(c, window);
            xcb_flush(c);
        }
    } cleanup{c, window, gc};

    // Holding only the last two frames lets the stream use the buffers again.
    auto recorder = std::make_shared<SampleRecorder>(2);
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 60, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    const Rgba8 white{255, 255, 255, 255};
    ASSERT_TRUE(program_->runUntil([&] {
        const auto f = recorder->lastFrame();
        return f && f->pixel(wx + 100, wy + 100) == white;
    }));
    // Quiet: what was drawn before the stream started has been taken (idle samples only).
    std::size_t seen = recorder->completeCount();
    int idleSince = recorder->idleCount();
    ASSERT_TRUE(program_->runUntil([&] {
        if (recorder->completeCount() != seen) {
            seen = recorder->completeCount();
            idleSince = recorder->idleCount();
        }
        return recorder->idleCount() - idleSince >= 10;
    }));

    const auto frameNumbered = [&](std::uint64_t number) -> platform::ImageRef {
        for (const auto& f : recorder->frames())
            if (f->change() && f->change()->frame == number) return f;
        return nullptr;
    };
    const std::uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff, 0x808080};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        const xcb_rectangle_t box{std::int16_t(10 + 25 * i), std::int16_t(10 + 12 * i), 20, 12};
        const Rgba8 colour{std::uint8_t(colours[i] >> 16), std::uint8_t(colours[i] >> 8),
                           std::uint8_t(colours[i]), 255};
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colours[i]);
        xcb_poly_fill_rectangle(c, window, gc, 1, &box);
        session_->probe().flush();
        platform::ImageRef frame;
        ASSERT_TRUE(program_->runUntil([&] {
            frame = recorder->lastFrame();
            return frame && frame->pixel(wx + box.x + box.width - 1, wy + box.y + box.height - 1) == colour;
        }));
        const platform::FrameChange* change = frame->change();
        ASSERT_NE(change, nullptr);
        ASSERT_NE(change->previous, 0u) << "made in parts";
        const platform::ImageRef before = frameNumbered(change->previous);
        ASSERT_NE(before, nullptr);
        long area = 0;
        for (const platform::PixelBox& a : change->areas) area += long(a.x1 - a.x0) * (a.y1 - a.y0);
        EXPECT_LT(area, kWidth * kHeight / 50) << "about the box";
        const auto inAreas = [&](int x, int y) {
            for (const platform::PixelBox& a : change->areas)
                if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) return true;
            return false;
        };
        int outsideDiffers = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inBox = x >= wx + box.x && x < wx + box.x + box.width && y >= wy + box.y &&
                                   y < wy + box.y + box.height;
                if (inBox) {
                    ASSERT_TRUE(inAreas(x, y)) << x << "," << y;
                    ASSERT_EQ(frame->pixel(x, y), colour) << x << "," << y;
                } else if (!inAreas(x, y) && !(frame->pixel(x, y) == before->pixel(x, y))) {
                    ++outsideDiffers;
                }
            }
        EXPECT_EQ(outsideDiffers, 0);
    }

    // A second stream's first frame is captured whole.
    auto fresh = std::make_shared<SampleRecorder>();
    auto freshQueue = std::make_shared<SerialQueue>("capture again");
    const auto again = program_->start(mainDisplay(), kWidth, kHeight, 60, fresh, freshQueue);
    ASSERT_NE(again, nullptr);
    const auto whole = nextFrame(*fresh, 0);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->change(), nullptr);
    EXPECT_EQ(whole->change()->previous, 0u);
    EXPECT_EQ(whole->packedPixels(), recorder->lastFrame()->packedPixels());
}

// The events the capture asks of the root stay asked for when another service of the
// connection asks for more.
TEST_F(X11CaptureTest, TheRootEventsOfTheCaptureOutliveAnotherServicesRequest) {
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 25, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(nextFrame(*recorder, 0), nullptr);
    auto& connection = program_->connection();
    connection.selectRootEvents(XCB_EVENT_MASK_ENTER_WINDOW);
    xcb_connection_t* c = connection.xcb();
    const auto attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, connection.root()), nullptr);
    ASSERT_NE(attributes, nullptr);
    const std::uint32_t mask = attributes->your_event_mask;
    free(attributes);
    EXPECT_NE(mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, 0u);
    EXPECT_NE(mask & XCB_EVENT_MASK_ENTER_WINDOW, 0u);
}

// Windows of other clients that come and go while frames are composed at 60 per second:
// no crash, and frames keep coming with the clients in them.
TEST_F(X11CaptureTest, ClientsUnmappedOrDestroyedDuringCompositionDoNoHarm) {
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 60, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(nextFrame(*recorder, 0), nullptr);

    // Another client (the test's own connection) maps, unmaps and destroys windows as fast
    // as it can while the program composes.
    platform::x11::X11Connection other(session_->display().c_str());
    xcb_connection_t* c = other.xcb();
    for (int round = 0; round < 60; ++round) {
        std::vector<xcb_window_t> windows;
        for (int i = 0; i < 5; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            const std::uint32_t values[] = {0xff00ffu, 1u};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, other.root(), std::int16_t(30 * i),
                              std::int16_t(10 * round), 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c, w);
            windows.push_back(w);
        }
        xcb_flush(c);
        const std::size_t seen = recorder->completeCount();
        program_->runUntil([&] { return recorder->completeCount() > seen; }, std::chrono::milliseconds(500));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (i % 2 == 0) xcb_unmap_window(c, windows[i]);
            xcb_destroy_window(c, windows[i]);
        }
        xcb_flush(c);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const std::size_t seen = recorder->completeCount();
    const auto frame = nextFrame(*recorder, seen);
    ASSERT_NE(frame, nullptr);
    const RootRect red = rootRect(session_->probe(), red_);
    EXPECT_EQ(frame->pixel(red.centreX(), red.centreY() + 40), kRed);
    EXPECT_TRUE(recorder->errors().empty());
}

// An output that keeps its queue busy: the stream keeps at most queueDepth samples waiting
// and skips the rest; once the output goes on, it gets every sample that waited.
TEST_F(X11CaptureTest, NoMoreThanTheQueueDepthOfSamplesWait) {
    platform::ScopedThreadingMode threads(platform::ThreadingMode::RealThreads);
    struct Blocked final : platform::StreamOutput {
        std::mutex mutex;
        std::condition_variable released;
        bool go = false;
        std::atomic<int> received{0};
        void didOutputSampleBuffer(platform::Stream&, const platform::SampleBufferRef&,
                                   platform::StreamOutputType) override {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return go; });
            ++received;
        }
        void release() {
            std::lock_guard lock(mutex);
            go = true;
            released.notify_all();
        }
    };
    auto output = std::make_shared<Blocked>();
    auto queue = std::make_shared<SerialQueue>("busy capture");
    platform::ContentFilter filter;
    filter.display = mainDisplay();
    platform::StreamConfiguration configuration;
    configuration.width = kWidth;
    configuration.height = kHeight;
    configuration.minimumFrameInterval = {1, 60};
    configuration.queueDepth = 2;
    const auto stream = std::static_pointer_cast<platform::x11::X11Stream>(
        program_->capture().makeStream(filter, configuration, nullptr));
    ASSERT_NE(stream, nullptr);
    stream->addStreamOutput(output, platform::StreamOutputType::Screen, queue);
    (void)stream->startCapture();
    EXPECT_TRUE(program_->runUntil([&] { return stream->counts().skipped >= 5; }));
    const int made = stream->counts().complete + stream->counts().idle;
    // The one being delivered and the two waiting.
    EXPECT_LE(made, 3);
    output->release();
    EXPECT_TRUE(program_->runUntil([&] { return output->received.load() >= made; }));
    EXPECT_TRUE(stop(*stream));
}

// The samples are waited for and delivered on a queue with a thread of its own, as in
// the program, while the main thread goes on.
TEST_F(X11CaptureTest, FramesArriveOnAQueueWithAThreadOfItsOwn) {
    platform::ScopedThreadingMode threads(platform::ThreadingMode::RealThreads);
    auto queue = std::make_shared<SerialQueue>("capture thread");
    auto recorder = std::make_shared<SampleRecorder>();
    const auto stream = program_->start(mainDisplay(), kWidth, kHeight, 25, recorder, queue);
    ASSERT_NE(stream, nullptr);
    const auto frame = nextFrame(*recorder, 0);
    ASSERT_NE(frame, nullptr);
    const RootRect red = rootRect(session_->probe(), red_);
    EXPECT_EQ(frame->pixel(red.centreX(), red.centreY()), kRed);
    EXPECT_TRUE(stop(*stream));
    queue.reset();
}

// Another client's 64 x 64 window at the top left, given a colour of its own each round, so
// that every sample of the screen differs from the last.
class ChangingSpot {
public:
    explicit ChangingSpot(const std::string& display) : other_(display.c_str()) {
        vantorel::testing::TestWindow spot;
        spot.width = 64;
        spot.height = 64;
        spot.overrideRedirect = true;
        window_ = spot.make(other_);
    }
    void change(std::uint32_t round) {
        const std::uint32_t colour = 0x010203u * (round + 1);
        xcb_change_window_attributes(other_.xcb(), window_, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(other_.xcb(), 0, window_, 0, 0, 0, 0);
        other_.flush();
    }

private:
    platform::x11::X11Connection other_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// A stream draws its frames into at most three buffers. While whoever gets the frames lets go
// of the older ones, two serve every frame; while all are held, a sample of a changed screen
// waits once, and then the frame comes all the same.
TEST_F(X11CaptureTest, FramesTakeTwoBuffersWhileTheOlderOnesAreLetGo) {
    platform::ScopedThreadingMode threads(platform::ThreadingMode::RealThreads);
    struct Case {
        const char* what;
        std::size_t kept;  // frames the receiver holds
        bool waits;
    };
    for (const Case& k : {Case{"the last frame held", 1, false}, Case{"every frame held", SIZE_MAX, true}}) {
        SCOPED_TRACE(k.what);
        auto queue = std::make_shared<SerialQueue>("capture thread");
        auto recorder = std::make_shared<SampleRecorder>(k.kept);
        const std::size_t before = platform::Image::largeBytesInUse();
        const auto stream = std::static_pointer_cast<platform::x11::X11Stream>(
            program_->start(mainDisplay(), kWidth, kHeight, 60, recorder, queue));
        ASSERT_NE(stream, nullptr);
        ChangingSpot spot(session_->display());
        for (std::uint32_t round = 0; round < 12; ++round) {
            spot.change(round);
            const std::size_t seen = recorder->completeCount();
            EXPECT_TRUE(program_->runUntil([&] { return recorder->completeCount() > seen; }))
                << "no frame after round " << round;
            if (k.kept == 1) {
                EXPECT_LE(platform::Image::largeBytesInUse() - before,
                          2 * std::size_t(kWidth) * kHeight * 4 + 8192);
            }
        }
        // With the last frame held, a sample waits only when it comes while the frame before
        // is still on its way to the receiver, which a busy machine makes now and then; a
        // stream that waits for a buffer each time would wait about once a round.
        if (k.waits)
            EXPECT_GT(stream->counts().waited, 0);
        else
            EXPECT_LE(stream->counts().waited, 3);
        EXPECT_TRUE(stop(*stream));
    }
}

// Frames held as the program holds them while the strip is in: the newest (the recorder's),
// and the one shown, which only every fifth frame replaces. In that steady state the stream
// makes no buffer after its first ones: it neither makes and drops screen-sized buffers nor
// copies whole frames into new ones.
TEST_F(X11CaptureTest, AnOlderFrameShownBesideTheNewestTakesNoNewBuffers) {
    platform::ScopedThreadingMode threads(platform::ThreadingMode::RealThreads);
    auto queue = std::make_shared<SerialQueue>("capture thread");
    auto output = std::make_shared<SampleRecorder>(1, false);
    const auto stream = std::static_pointer_cast<platform::x11::X11Stream>(
        program_->start(mainDisplay(), kWidth, kHeight, 60, output, queue));
    ASSERT_NE(stream, nullptr);
    ChangingSpot spot(session_->display());
    platform::ImageRef shown;
    for (std::uint32_t round = 0; round < 25; ++round) {
        spot.change(round);
        const std::size_t seen = output->completeCount();
        ASSERT_TRUE(program_->runUntil([&] { return output->completeCount() > seen; }))
            << "no frame after round " << round;
        if (round % 5 == 0) shown = output->lastFrame();
    }
    EXPECT_LE(stream->counts().buffersMade, 3);
    EXPECT_TRUE(stop(*stream));
}

}  // namespace

namespace {

// Another client's red 320 x 240 window at the top left, not managed.
xcb_window_t redWindowAtTheTopLeft(X11Session& session) {
    vantorel::testing::TestWindow other;
    other.x = 0;
    other.y = 0;
    other.width = 320;
    other.height = 240;
    other.overrideRedirect = true;
    const xcb_window_t w = other.make(session.probe());
    const std::uint32_t red = 0xff0000;
    xcb_change_window_attributes(session.probe().xcb(), w, XCB_CW_BACK_PIXEL, &red);
    xcb_clear_area(session.probe().xcb(), 0, w, 0, 0, 0, 0);
    vantorel::testing::sync(session.probe());
    return w;
}

// Two streams of the whole 640 x 480 display on one queue, each with its first complete frame.
struct TwoStreams {
    explicit TwoStreams(CaptureProgram& program) {
        const auto display = program.content().displays.at(0);
        a = program.start(display, 640, 480, 25, first, queue);
        b = program.start(display, 640, 480, 25, second, queue);
        running = a && b &&
                  program.runUntil([&] { return first->completeCount() > 0 && second->completeCount() > 0; });
    }
    bool started() const { return running; }

    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("capture");
    std::shared_ptr<SampleRecorder> first = std::make_shared<SampleRecorder>();
    std::shared_ptr<SampleRecorder> second = std::make_shared<SampleRecorder>();
    platform::StreamRef a, b;
    bool running = false;
};

// Without MIT-SHM (as on a remote display) frames come all the same, fetched with plain
// GetImage, whole and in parts, and the program says so once.
TEST(X11CaptureTestWithoutShm, FramesComeWithPlainGetImageAndThatIsSaidOnce) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    X11Session session(X11Session::Options{
        .width = 640, .height = 480, .windowManager = false, .serverArguments = {"-extension", "MIT-SHM"}});
    CaptureProgram program(session.display());
    const xcb_window_t w = redWindowAtTheTopLeft(session);

    ::testing::internal::CaptureStderr();
    TwoStreams streams(program);
    ASSERT_TRUE(streams.started());
    const auto& first = streams.first;
    EXPECT_EQ(first->lastFrame()->pixel(100, 100), kRed);
    EXPECT_EQ(first->lastFrame()->pixel(450, 350), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(translucentPixels(*first->lastFrame()), 0);

    // A box drawn in the window reaches the next frame.
    const xcb_gcontext_t gc = xcb_generate_id(session.probe().xcb());
    const std::uint32_t blue = 0x0000ff;
    xcb_create_gc(session.probe().xcb(), gc, w, XCB_GC_FOREGROUND, &blue);
    const xcb_rectangle_t box{10, 10, 30, 20};
    xcb_poly_fill_rectangle(session.probe().xcb(), w, gc, 1, &box);
    xcb_free_gc(session.probe().xcb(), gc);
    vantorel::testing::sync(session.probe());
    ASSERT_TRUE(program.runUntil([&] {
        const auto f = first->lastFrame();
        return f && f->pixel(20, 20) == kBlue;
    }));
    EXPECT_EQ(first->lastFrame()->pixel(100, 100), kRed);
    EXPECT_EQ(translucentPixels(*first->lastFrame()), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said,
        "vantorel: the X server has no MIT-SHM extension; the screen is captured with plain GetImage, which "
        "costs more\n");
}

// Without Composite the screen is captured as it shows, program windows included, and
// the program says so once.
TEST(X11CaptureTestWithoutComposite, TheScreenIsCapturedAsItIsAndThatIsSaidOnce) {
    if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
    X11Session session(X11Session::Options{
        .width = 640, .height = 480, .windowManager = false, .serverArguments = {"-extension", "Composite"}});
    CaptureProgram program(session.display());
    redWindowAtTheTopLeft(session);
    const xcb_window_t own = program.programWindow(400, 300, 100, 100, 0x00ff00, true);
    ASSERT_TRUE(program.runUntil([&] { return isViewable(program.connection(), own); }));

    ::testing::internal::CaptureStderr();
    TwoStreams streams(program);
    ASSERT_TRUE(streams.started());
    const auto& first = streams.first;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "vantorel: the X server has no Composite extension; the program's own windows will show in the "
              "previews\n");
    EXPECT_EQ(first->lastFrame()->pixel(100, 100), kRed);
    EXPECT_EQ(first->lastFrame()->pixel(450, 350), kGreen);
}

}  // namespace
