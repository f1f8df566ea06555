// The window preview: where the window is cut from the last frame, how far it is scaled, the
// width limit, the average colour, and the frames and bounds it refuses.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/screencapture/surface.h"
#include "src/capture/screen_recorder.h"
#include "src/engine/displays_manager.h"
#include "tests/windowmodel/window_model_fixture.h"

namespace vantorel::testing_windowmodel {
namespace {

using platform::Rect;
using platform::Rgba8;
using platform::Value;

constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};

// A picture of `width` x `height` pixels in `background`, with `patch` (image space: rows
// from the top) filled with `fill`.
platform::ImageRef picture(int width, int height, Rgba8 background, Rect patch = {}, Rgba8 fill = {}) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = patch.contains(platform::Point{x + 0.5, y + 0.5});
            const Rgba8 c = inside ? fill : background;
            std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
            platform::storePixel(p, c);
        }
    return platform::Image::fromPixels(width, height, std::size_t(width) * 4, std::move(bytes));
}

platform::Dictionary bounds(const Rect& b) { return *boundsValue(b).dictionary(); }

// Screen 1 is 1000 x 1440 points at scale 2 (frames of 2000 x 2880 pixels); screen 2, to its
// right, 1000 x 1440 points at scale 1.
class WindowPreviewTest : public WindowModelFixture {
protected:
    void SetUp() override {
        screen(1, Rect{0, 0, 1000, 1440}, 2);
        screen(2, Rect{1000, 0, 1000, 1440}, 1);
        launch(501, "Finder");
        start();
        d = display(1);
        auto app = record(*d, 501);
        app->title = "Finder";
        win = Window::make(app, 11, entryDictionary({.number = 11}));
    }

    void giveFrame(platform::ImageRef image, std::optional<std::uint32_t> id = 1) {
        CapturedFrame frame;
        frame.surface = std::make_shared<platform::Surface>(std::move(image));
        frame.pixelBuffer = std::make_shared<platform::PixelBuffer>(frame.surface);
        frame.displayID = id;
        // As the recorder's frame loop does with every frame.
        recorder->frameChanges.note(frame.pixelBuffer->image());
        recorder->lastFrame = frame;
    }

    void preview(const platform::Dictionary& b, std::shared_ptr<Display> on = nullptr) {
        Display::updateWindowPreview(on ? on : d, b, win);
    }

    std::shared_ptr<Window> win;
};

TEST_F(WindowPreviewTest, TheCropIsTheWindowFlippedIntoFramePixels) {
    // The window's pixels in the frame, counted from the top: (200, 200) to (1800, 1200).
    giveFrame(picture(2000, 2880, kBlue, Rect{200, 200, 1600, 1000}, kRed));
    preview(bounds({100, 100, 800, 500}));
    EXPECT_EQ(lines().back(), "capturing rect (200.0, 1680.0, 1600.0, 1000.0) Finder 0.0");
    ASSERT_TRUE(win->lastPreview);
    EXPECT_EQ(win->avgPixel, (platform::Color{1, 0, 0, 1}));  // nothing of the blue around it
    EXPECT_EQ(d->scaleCapture, 2);
    EXPECT_EQ(win->lastRect, (Rect{100, 100, 800, 500}));
    EXPECT_DOUBLE_EQ(win->widthHeightRatio, 1.6);
    EXPECT_TRUE(d->previewUpdated);
}

TEST_F(WindowPreviewTest, ALargeCropIsScaledToTheStripDepth) {
    giveFrame(picture(2000, 2880, kRed));
    preview(bounds({100, 100, 800, 500}));  // 1600 x 1000 pixels: r = 300 / (2600 / 2.5)
    ASSERT_TRUE(win->lastPreview);
    // 1600 x 1000 scaled to 738.46 x 288.46, on whole pixels where the crop's corner falls.
    EXPECT_NEAR(win->lastPreview->width(), 739, 1);
    EXPECT_NEAR(win->lastPreview->height(), 289, 1);
}

TEST_F(WindowPreviewTest, ASmallCropIsNotEnlarged) {
    giveFrame(picture(2000, 2880, kRed));
    preview(bounds({100, 100, 200, 150}));  // 400 x 300 pixels: r about 1.07
    ASSERT_TRUE(win->lastPreview);
    EXPECT_EQ(win->lastPreview->width(), 400);
    EXPECT_EQ(win->lastPreview->height(), 300);
}

TEST_F(WindowPreviewTest, OnlyAFrameOfThisDisplayWillDo) {
    const auto before = lines().size();
    preview(bounds({100, 100, 800, 500}));  // no frame yet
    giveFrame(picture(1000, 1440, kRed), 2);
    preview(bounds({100, 100, 800, 500}));
    giveFrame(picture(2000, 2880, kRed), std::nullopt);
    preview(bounds({100, 100, 800, 500}));
    EXPECT_FALSE(win->lastPreview);
    EXPECT_FALSE(d->previewUpdated);
    EXPECT_EQ(d->scaleCapture, 2.0);
    EXPECT_EQ(win->widthHeightRatio, 1.0);
    EXPECT_EQ(lines().size(), before);
}

TEST_F(WindowPreviewTest, ACentreOutsideTheFrameStoresNothingButTheScales) {
    giveFrame(picture(1000, 1440, kRed));  // a frame at one pixel per point
    preview(bounds({900, 100, 400, 100}));
    EXPECT_EQ(d->scaleCapture, 1);
    EXPECT_DOUBLE_EQ(win->widthHeightRatio, 4);
    EXPECT_EQ(lines().back(), "cii.extent (0.0, 0.0, 1000.0, 1440.0)");
    EXPECT_FALSE(win->lastPreview);
    EXPECT_FALSE(d->previewUpdated);
}

TEST_F(WindowPreviewTest, BoundsThatAreNoWholeNumbersStopIt) {
    giveFrame(picture(2000, 2880, kRed));
    auto b = bounds({100, 100, 800, 500});
    b["X"] = Value(100.5);
    preview(b);
    EXPECT_DOUBLE_EQ(win->widthHeightRatio, 1.6);  // read before X
    EXPECT_FALSE(win->lastPreview);
    b = bounds({100, 100, 800, 500});
    b.erase("Height");
    win->widthHeightRatio = 1;
    preview(b);
    EXPECT_EQ(win->widthHeightRatio, 1);
    EXPECT_FALSE(win->lastPreview);
    EXPECT_TRUE(linesStartingWith("capturing rect").empty());
}

TEST_F(WindowPreviewTest, ExtremeBoundsAreFarOutsideNotAnOverflow) {
    giveFrame(picture(200, 288, kRed));
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const platform::Dictionary b{
        {"X", Value(kMax)}, {"Y", Value(kMax)}, {"Width", Value(kMax)}, {"Height", Value(kMax)}};
    preview(b);  // Y + Height does not fit a 64-bit integer
    EXPECT_EQ(lines().back(), "cii.extent (0.0, 0.0, 200.0, 288.0)");
    EXPECT_FALSE(win->lastPreview);
}

// A window on a display that is not the primary screen, whose height may differ from the
// primary's: the crop is the window's own rectangle, with nothing of the desktop around it.
struct OtherDisplayCase {
    const char* what;
    double height;  // of screen 2, the main screen, at 1440,0 beside the 1440 x 900 primary
    double top;     // the window's Y in the window list, from the primary screen's top down
    const char* line;
};

class WindowPreviewOtherDisplayTest : public WindowModelFixture,
                                      public ::testing::WithParamInterface<OtherDisplayCase> {};

TEST_P(WindowPreviewOtherDisplayTest, TheCropIsTheWindowsOwnRectangle) {
    const auto& c = GetParam();
    screen(1, Rect{0, 0, 1440, 900}, 1);
    screen(2, Rect{1440, 0, 1920, c.height}, 1);
    desktop.setMainScreen(2);
    launch(501, "Finder");
    start();
    const auto other = display(2);
    ASSERT_FALSE(other->isMain);
    const auto app = record(*other, 501);
    app->title = "Finder";
    const auto win = Window::make(app, 11, std::nullopt);
    // The window's top edge is 900 - Y points above the bottom of both screens.
    const double rowsFromTop = c.height - (900 - c.top);
    const Rgba8 green{0, 255, 0, 255};
    CapturedFrame frame;
    frame.surface = std::make_shared<platform::Surface>(
        picture(1920, static_cast<int>(c.height), kBlue, Rect{100, rowsFromTop, 800, 500}, green));
    frame.pixelBuffer = std::make_shared<platform::PixelBuffer>(frame.surface);
    frame.displayID = 2;
    recorder->lastFrame = frame;
    Display::updateWindowPreview(other, bounds({1540, c.top, 800, 500}), win);
    EXPECT_EQ(linesStartingWith("capturing rect").back(), c.line) << c.what;
    ASSERT_TRUE(win->lastPreview) << c.what;
    EXPECT_EQ(win->avgPixel, (platform::Color{0, 1, 0, 1})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPreviewOtherDisplayTest,
    ::testing::Values(OtherDisplayCase{"taller, the window above the primary's top", 1200, -200,
                                       "capturing rect (100.0, 600.0, 800.0, 500.0) Finder 0.0"},
                      OtherDisplayCase{"taller", 1200, 100,
                                       "capturing rect (100.0, 300.0, 800.0, 500.0) Finder 0.0"},
                      OtherDisplayCase{"as high as the primary", 900, 100,
                                       "capturing rect (100.0, 300.0, 800.0, 500.0) Finder 0.0"}));

struct WidthCase {
    double width;
    bool stored;
    friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.width << " pixels"; }
};

class WindowPreviewWidthTest : public WindowModelFixture, public ::testing::WithParamInterface<WidthCase> {};

// One row of screens 16384 points wide at one pixel per point, and a strip so deep that no
// crop is scaled: the rendered width is the window's.
TEST_P(WindowPreviewWidthTest, RenderedPreviewsFrom16384PixelsWideAreDropped) {
    screen(1, Rect{0, 0, 16384, 20}, 1);
    launch(501, "Finder");
    start();
    d = display(1);
    d->overscreenSize = 1e6;
    const auto win = Window::make(record(*d, 501), 11, std::nullopt);
    CapturedFrame frame;
    frame.surface = std::make_shared<platform::Surface>(platform::Image::solid(16384, 20, kRed));
    frame.pixelBuffer = std::make_shared<platform::PixelBuffer>(frame.surface);
    frame.displayID = 1;
    recorder->lastFrame = frame;
    Display::updateWindowPreview(d, bounds({0, 5, GetParam().width, 10}), win);
    EXPECT_EQ(win->lastPreview != nullptr, GetParam().stored);
    if (win->lastPreview) {
        EXPECT_EQ(win->lastPreview->width(), GetParam().width);
    }
}

INSTANTIATE_TEST_SUITE_P(Limit, WindowPreviewWidthTest,
                         ::testing::Values(WidthCase{16383, true}, WidthCase{16384, false}));

TEST_F(WindowPreviewTest, TheScheduledPreviewRunsLaterOnTheMainLoop) {
    giveFrame(picture(2000, 2880, kRed));
    Display::scheduleWindowPreview(d, bounds({100, 100, 800, 500}), win);
    EXPECT_FALSE(win->lastPreview);
    runIdle();
    EXPECT_TRUE(win->lastPreview);
}

TEST_F(WindowPreviewTest, TheAverageKeepsTheAlphaOfThePixels) {
    giveFrame(picture(2000, 2880, Rgba8::fromStraight(255, 0, 0, 128)));
    preview(bounds({100, 100, 200, 150}));
    EXPECT_EQ(win->avgPixel, (platform::Color::rgba(128 / 255.0, 0, 0, 128 / 255.0)));
}

// Frames that tell where they changed (as the X11 capture's do): a frame changed only beside
// the window leaves its preview as it is; one changed within it, or one that tells nothing,
// makes the preview again, with the changed pixels in it.
TEST_F(WindowPreviewTest, APreviewIsMadeAgainOnlyWhenTheFramesChangedWithinTheWindow) {
    const auto told = [](platform::ImageRef image, std::uint64_t number, std::uint64_t previous,
                         std::vector<platform::PixelBox> areas) {
        return image->withChange(std::make_shared<platform::FrameChange>(
            platform::FrameChange{number, previous, std::move(areas)}));
    };
    const Rect window{100, 100, 800, 500};  // pixels (200, 200) to (1800, 1200) from the top
    const std::uint64_t first = platform::FrameChange::nextFrameNumber();
    giveFrame(told(picture(2000, 2880, kRed), first, 0, {}));
    preview(bounds(window));
    const platform::ImageRef made = win->lastPreview;
    ASSERT_TRUE(made);
    d->previewUpdated = false;

    struct Step {
        const char* what;
        platform::ImageRef frame;
        bool madeAgain;
        platform::Color average;
    };
    const std::uint64_t beside = platform::FrameChange::nextFrameNumber();
    const std::uint64_t within = platform::FrameChange::nextFrameNumber();
    const Step steps[] = {
        {"changed beside the window",
         told(picture(2000, 2880, kRed, Rect{1900, 2800, 50, 50}, kBlue), beside, first,
              {{1900, 2800, 1950, 2850}}),
         false, platform::Color{1, 0, 0, 1}},
        {"changed within it",
         told(picture(2000, 2880, kRed, Rect{200, 200, 1600, 1000}, kBlue), within, beside,
              {{200, 200, 1800, 1200}}),
         true, platform::Color{0, 0, 1, 1}},
        {"a frame that tells nothing", picture(2000, 2880, kRed), true, platform::Color{1, 0, 0, 1}},
    };
    platform::ImageRef last = made;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        giveFrame(step.frame);
        preview(bounds(window));
        ASSERT_TRUE(win->lastPreview);
        EXPECT_EQ(win->lastPreview != last, step.madeAgain);
        EXPECT_EQ(d->previewUpdated, step.madeAgain);
        EXPECT_EQ(win->avgPixel, step.average);
        last = win->lastPreview;
        d->previewUpdated = false;
    }
}

}  // namespace
}  // namespace vantorel::testing_windowmodel
