// Pictures put into a window, with and without MIT-SHM: on a depth-24 screen, whose 32-bit
// words are the pictures' own pixels (drawn in the surface's canvas, put from it as they
// are), and on one whose pixels are not 32-bit words: a depth-16 screen (5-6-5 bits in
// 16-bit pixels, rows padded to 32 bits), to which every picture is converted.

#include "platform/x11/windows/x11_window_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_reply.h"
#include "tests/platform/x11/x11_suite.h"

namespace vantorel::testing {
namespace {

using platform::BitmapContext;
using platform::PixelBox;
using platform::x11::X11Connection;
using platform::x11::X11WindowSurface;
using platform::x11::XcbPtr;

// An odd width: a row of 16-bit pixels then ends short of a 32-bit unit.
constexpr int kWidth = 37, kHeight = 5;

template <int Depth, bool SharedMemory>
struct Screen {
    static constexpr int kDepth = Depth;
    static X11Session::Options options() {
        X11Session::Options o{.width = 320, .height = 240, .depth = Depth, .windowManager = false};
        if (!SharedMemory) o.serverArguments = {"-extension", "MIT-SHM"};
        return o;
    }
};
using Depth16 = Screen<16, true>;
using Depth16WithoutSharedMemory = Screen<16, false>;
using Depth24 = Screen<24, true>;
using Depth24WithoutSharedMemory = Screen<24, false>;

// The colour a 5-6-5 pixel stands for, as 0xRRGGBB with each component's bits at the top.
std::uint32_t rgbOf565(std::uint16_t p) {
    return std::uint32_t(p >> 11 & 0x1f) << 19 | std::uint32_t(p >> 5 & 0x3f) << 10 |
           std::uint32_t(p & 0x1f) << 3;
}

template <class Tag>
class SurfaceTest : public X11Suite<Tag> {
protected:
    using X11Suite<Tag>::session;
    // The bytes of one of the server's pixels.
    static constexpr int kPixelBytes = Tag::kDepth == 16 ? 2 : 4;

    void SetUp() override {
        X11Suite<Tag>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        program_ = std::make_unique<X11Connection>(session().display().c_str());
        ASSERT_EQ(program_->screen().root_depth, Tag::kDepth);
        errors_ = program_->addEventHandler([this](const xcb_generic_event_t& e) {
            if (e.response_type == 0) ++errorCount_;
        });
        xcb_connection_t* c = program_->xcb();
        window_ = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, program_->root(), 10, 10, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        xcb_map_window(c, window_);
        program_->flush();
        ASSERT_TRUE(X11Session::waitFor([&] {
            XcbPtr<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr));
            return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        }));
        surface_ = std::make_unique<X11WindowSurface>(*program_, window_);
        own_ = BitmapContext::create(kWidth, kHeight);
        picture_ = own_.get();
        ASSERT_TRUE(picture_);
    }
    void TearDown() override {
        surface_.reset();
        if (program_) program_->removeEventHandler(errors_);
        program_.reset();
    }

    void fill(double x, double y, double w, double h, double r, double g, double b) {
        picture_->setFillColor(r, g, b, 1);
        picture_->fillRect(platform::Rect{x, y, w, h});
    }
    // What the window shows, through another connection, as 0xRRGGBB (the server's byte
    // order is this machine's).
    std::vector<std::uint32_t> shown() {
        xcb_connection_t* c = session().probe().xcb();
        XcbPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, kWidth, kHeight, ~0u), nullptr));
        if (!image) return {};
        const int bytes = kPixelBytes;
        const std::size_t rowBytes = (kWidth * bytes + 3) / 4 * 4;
        if (std::size_t(xcb_get_image_data_length(image.get())) < rowBytes * kHeight) return {};
        const std::uint8_t* data = xcb_get_image_data(image.get());
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t p = 0;
                std::memcpy(&p, data + y * rowBytes + x * bytes, bytes);
                out.push_back(bytes == 2 ? rgbOf565(std::uint16_t(p)) : p & 0xffffff);
            }
        return out;
    }
    // The picture's colours cut to the bits the screen keeps.
    std::vector<std::uint32_t> expected() const {
        const bool cut = Tag::kDepth == 16;
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const platform::Rgba8 p = picture_->pixel(x, y);
                out.push_back(std::uint32_t(p.r & (cut ? 0xf8 : 0xff)) << 16 |
                              std::uint32_t(p.g & (cut ? 0xfc : 0xff)) << 8 | (p.b & (cut ? 0xf8 : 0xff)));
            }
        return out;
    }
    // The next pictures are drawn in the surface's own canvas.
    void useCanvas() {
        bool fresh = false;
        picture_ = surface_->canvas(kWidth, kHeight, fresh);
        ASSERT_TRUE(picture_);
        EXPECT_TRUE(fresh);
    }
    // Presents and waits until the window shows the picture.
    void presentAndCheck(const std::vector<PixelBox>& changed) {
        surface_->present(*picture_, changed);
        std::vector<std::uint32_t> now;
        EXPECT_TRUE(X11Session::waitFor([&] {
            program_->dispatchPending();
            now = shown();
            return now == expected();
        })) << "the first row shows "
            << ::testing::PrintToString(std::vector<std::uint32_t>(
                   now.begin(), now.begin() + std::min<std::size_t>(now.size(), kWidth)));
        program_->dispatchPending();
        EXPECT_EQ(errorCount_, 0) << "the server refused a request";
    }

    // A surface whose bands hold `bytes` (at least a row of the window).
    void useBands(std::size_t bytes) {
        surface_ = std::make_unique<X11WindowSurface>(*program_, window_, bytes);
        picture_ = own_.get();
    }

    // A whole picture, then a part of it changed.
    void putsPicturesInTheServersFormat() {
        fill(0, 0, 13, kHeight, 1, 0, 0);
        fill(13, 0, 12, kHeight, 0, 1, 0);
        fill(25, 0, 12, kHeight, 0, 0, 1);
        fill(0, 4, kWidth, 1, 1, 1, 1);
        ASSERT_NO_FATAL_FAILURE(presentAndCheck({}));
        fill(30, 1, 7, 2, 1, 1, 0);
        fill(0, 0, 1, 1, 0.5, 0.25, 0.75);
        ASSERT_NO_FATAL_FAILURE(presentAndCheck({PixelBox{30, 1, 37, 3}, PixelBox{0, 0, 1, 1}}));
    }

    // Pictures sent a row at a time, the two bands taking turns over several presents: each
    // band is written again only once the server has read it.
    void putsPicturesBandByBand() {
        useBands(1);
        fill(0, 0, kWidth, kHeight, 0, 0, 1);
        ASSERT_NO_FATAL_FAILURE(presentAndCheck({}));
        for (int i = 0; i < 3; ++i) {
            fill(2 * i, 0, 5, kHeight, 1, 0.5 * i, 0);
            fill(20, i, 17, 2, 0, 1, 0.25 * i);
            ASSERT_NO_FATAL_FAILURE(
                presentAndCheck({PixelBox{2 * i, 0, 2 * i + 5, kHeight}, PixelBox{20, i, kWidth, i + 2}}));
        }
        // Two bands of one padded row each, never a copy of the window's pixels.
        EXPECT_LT(surface_->bandsBytes(), std::size_t(kWidth) * kPixelBytes * kHeight);
    }

    std::unique_ptr<X11Connection> program_;
    std::uint64_t errors_ = 0;
    int errorCount_ = 0;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::unique_ptr<X11WindowSurface> surface_;
    std::unique_ptr<BitmapContext> own_;
    BitmapContext* picture_ = nullptr;  // own_ or the surface's canvas
};

class X11WindowSurfaceTest : public SurfaceTest<Depth16> {};
class X11WindowSurfaceWithoutSharedMemoryTest : public SurfaceTest<Depth16WithoutSharedMemory> {};
class X11WindowSurfaceDepth24Test : public SurfaceTest<Depth24> {};
class X11WindowSurfaceDepth24WithoutSharedMemoryTest : public SurfaceTest<Depth24WithoutSharedMemory> {};

// On a depth-24 screen that shares memory the canvas is the segment the server reads: red
// shows as red, blue as blue, also in the parts put later; without MIT-SHM, or on a screen
// whose pixels are not the pictures' words, the canvas is memory of its own, converted as
// it is put.
TEST_F(X11WindowSurfaceDepth24Test, PutsTheCanvasAsItIs) {
    ASSERT_NO_FATAL_FAILURE(useCanvas());
    EXPECT_TRUE(surface_->canvasIsShared());
    putsPicturesInTheServersFormat();
    EXPECT_EQ(shown()[0], 0x8040bfu) << "the colour of the last part put";
    bool fresh = true;
    EXPECT_EQ(surface_->canvas(kWidth, kHeight, fresh), picture_) << "the canvas is kept";
    EXPECT_FALSE(fresh);
}

TEST_F(X11WindowSurfaceDepth24WithoutSharedMemoryTest, PutsTheCanvasAsItIs) {
    ASSERT_NO_FATAL_FAILURE(useCanvas());
    EXPECT_FALSE(surface_->canvasIsShared());
    putsPicturesInTheServersFormat();
    EXPECT_FALSE(surface_->usesSharedMemory());
}

TEST_F(X11WindowSurfaceDepth24Test, PutsOtherPicturesBandByBand) { putsPicturesBandByBand(); }

TEST_F(X11WindowSurfaceTest, HasACanvasOfItsOwnOnADepth16Screen) {
    ASSERT_NO_FATAL_FAILURE(useCanvas());
    EXPECT_FALSE(surface_->canvasIsShared());
    putsPicturesInTheServersFormat();
}

TEST_F(X11WindowSurfaceTest, PutsPicturesInTheServersFormatOnADepth16Screen) {
    putsPicturesInTheServersFormat();
    EXPECT_TRUE(surface_->usesSharedMemory());
}

TEST_F(X11WindowSurfaceWithoutSharedMemoryTest, PutsPicturesInTheServersFormatOnADepth16Screen) {
    putsPicturesInTheServersFormat();
    EXPECT_FALSE(surface_->usesSharedMemory());
}

TEST_F(X11WindowSurfaceTest, PutsPicturesBandByBand) {
    putsPicturesBandByBand();
    EXPECT_TRUE(surface_->usesSharedMemory());
}

TEST_F(X11WindowSurfaceWithoutSharedMemoryTest, PutsPicturesBandByBand) { putsPicturesBandByBand(); }

}  // namespace
}  // namespace vantorel::testing
