#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/platform/x11/x11_capture_fixture.h"
#include "tests/platform/x11/x11_test_window.h"

namespace {

using platform::PixelBox;
using platform::Rgba8;
using platform::SerialQueue;
using vantorel::testing::CaptureProgram;
using vantorel::testing::SampleRecorder;
using vantorel::testing::TestWindow;
using vantorel::testing::X11Session;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Four other clients' windows, bottom to top: a red one, a green one that the white one
// above it hides whole, the white one, and a blue one partly over the white and the red
// ones and partly over nothing.
struct Stack {
    PixelBox box;
    std::uint32_t pixel;
};
constexpr Stack kRed{{40, 40, 340, 280}, 0xff0000};
constexpr Stack kGreen{{120, 100, 240, 180}, 0x00ff00};
constexpr Stack kWhite{{80, 80, 280, 240}, 0xffffff};
constexpr Stack kBlue{{240, 200, 440, 350}, 0x0000ff};
// The part of the screen they cover.
constexpr PixelBox kCovered{40, 40, 440, 350};

class X11CaptureLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
        session_ = std::make_unique<X11Session>(
            X11Session::Options{.width = kWidth, .height = kHeight, .windowManager = false});
        for (const Stack& s : {kRed, kGreen, kWhite, kBlue}) {
            TestWindow w;
            w.x = s.box.x0;
            w.y = s.box.y0;
            w.width = s.box.x1 - s.box.x0;
            w.height = s.box.y1 - s.box.y0;
            w.overrideRedirect = true;
            w.background = s.pixel;
            windows_.push_back(w.make(session_->probe()));
        }
        program_ = std::make_unique<CaptureProgram>(session_->display());
    }
    void TearDown() override {
        program_.reset();
        session_.reset();
    }

    // The screen as the server shows it, in the frame's R, G, B, A.
    std::vector<Rgba8> screen() {
        return vantorel::testing::screenPixels(session_->probe(), kWidth, kHeight);
    }

    // How many pixels of the covered part differ between the frame and the screen.
    int differences(const platform::Image& frame, const std::vector<Rgba8>& shown) {
        return vantorel::testing::differingPixels(frame, shown, kWidth, kCovered);
    }

    std::unique_ptr<X11Session> session_;
    std::vector<xcb_window_t> windows_;
    std::unique_ptr<CaptureProgram> program_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>("capture");
};

// At the monitor's size the frame is what the server shows, pixel for pixel: whole, and
// after boxes drawn in the white window over the hidden green one, each made in parts
// while the frames' buffers are used in turn.
TEST_F(X11CaptureLayersTest, AFrameAtTheMonitorsSizeIsWhatTheServerShows) {
    auto recorder = std::make_shared<SampleRecorder>(2);
    const auto stream =
        program_->start(program_->content().displays.at(0), kWidth, kHeight, 60, recorder, queue_);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(program_->runUntil([&] { return recorder->completeCount() > 0; }));
    const std::vector<Rgba8> before = screen();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(differences(*recorder->lastFrame(), before), 0);

    xcb_connection_t* c = session_->probe().xcb();
    const xcb_window_t white = windows_[2];
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, white, 0, nullptr);
    const std::uint32_t colours[] = {0xffff00, 0x00ffff, 0xff00ff, 0x808080};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        const std::size_t seen = recorder->completeCount();
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colours[i]);
        const xcb_rectangle_t box{std::int16_t(30 + 12 * i), std::int16_t(20 + 9 * i), 60, 40};
        xcb_poly_fill_rectangle(c, white, gc, 1, &box);
        vantorel::testing::sync(session_->probe());
        const Rgba8 colour{std::uint8_t(colours[i] >> 16), std::uint8_t(colours[i] >> 8),
                           std::uint8_t(colours[i]), 255};
        platform::ImageRef frame;
        ASSERT_TRUE(program_->runUntil([&] {
            frame = recorder->lastFrame();
            return recorder->completeCount() > seen &&
                   frame->pixel(kWhite.box.x0 + box.x + 59, kWhite.box.y0 + box.y + 39) == colour;
        }));
        ASSERT_NE(frame->change(), nullptr);
        EXPECT_NE(frame->change()->previous, 0u) << "made in parts";
        EXPECT_EQ(differences(*frame, screen()), 0);
    }
    xcb_free_gc(c, gc);
}

// Scaled, a frame pixel blends the pixels around the point it shows. Where the red window
// lies whole under that footprint (away from its edges and from the blue window), a pixel
// is red or a blend of the red and the white window over it, never of what lies beside the
// white window's edges (black) or of the green window it hides.
TEST_F(X11CaptureLayersTest, AScaledFrameBlendsEachEdgeWithWhatLiesBelowIt) {
    struct Case {
        int width, height;
        bool blended;  // at half the size each frame pixel falls on whole screen pixels
    };
    for (const Case size : {Case{kWidth / 2, kHeight / 2, false}, Case{kWidth * 2 / 3, kHeight * 2 / 3, true},
                            Case{800, 600, true}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto recorder = std::make_shared<SampleRecorder>();
        const auto stream = program_->start(program_->content().displays.at(0), size.width, size.height, 60,
                                            recorder, queue_);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(program_->runUntil([&] { return recorder->completeCount() > 0; }));
        const platform::ImageRef frame = recorder->lastFrame();
        const double sx = double(size.width) / kWidth, sy = double(size.height) / kHeight;
        const auto inside = [&](const PixelBox& b, int x, int y, int margin) {
            return x >= b.x0 * sx + margin && x < b.x1 * sx - margin && y >= b.y0 * sy + margin &&
                   y < b.y1 * sy - margin;
        };
        int blends = 0, wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                if (!inside(kRed.box, x, y, 2) || inside(kBlue.box, x, y, -2)) continue;
                const Rgba8 p = frame->pixel(x, y);
                if (p.r != 255 || p.g != p.b) ++wrong;
                if (p.g != 0 && p.g != 255) ++blends;
            }
        EXPECT_EQ(wrong, 0);
        if (size.blended) {
            EXPECT_GT(blends, 0) << "the white window's edges are blended";
        }
        EXPECT_TRUE(recorder->errors().empty());
    }
}

}  // namespace
